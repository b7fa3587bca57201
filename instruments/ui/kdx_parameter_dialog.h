#pragma once
// The KDX parameter dialog: the fourteen times, temperatures and the sampling
// flow of the unit's method, held to their ranges and checked for
// plausibility, sent to the unit with "!Z" when it is ready or in standby.
// KdxParameterModel holds the rules without widgets.
#include <array>
#include <functional>
#include <string>

#include <QDialog>

#include "data/method_params.h"
#include "platform/win_types.h"

class CKdxProtocol;
class QLineEdit;

struct KdxField {
  int id;                    // edit control; its caption is the string of the same id
  int CMethodParams::*member;
  int lo, hi;
};

class KdxParameterModel {
 public:
  static constexpr int kFields = 14;
  static const std::array<KdxField, kFields>& Fields();

  KdxParameterModel(CMethodParams* record, CKdxProtocol* link);
  void SetDefaults();
  // The first field outside its range, or -1.
  int FirstOutOfRange() const;
  // The message of a value out of range; it names the field.
  static std::string RangeMessage(int field);

  enum class Check { Ok, FirmwareLimit, Implausible };
  Check Validate() const;
  std::string PlausibilityText() const;
  // Asks the unit's status and, when it is ready (4) or in standby (5),
  // sends the values; the outcome (101 sent).
  int Send();
  // The message of an outcome (0 for 101, after the record took the values).
  UINT Finish(int outcome);

  std::array<int, kFields> values{};
  int valves = 0;
  bool busy = false;
  // The pause after the status request (200 ms).
  static void SetPause(std::function<void(int ms)> pause);

 private:
  CMethodParams* m_record;
  CKdxProtocol* m_link;
  CMethodParams m_sent;
};

class CDlgKdxParameters : public QDialog {
  Q_OBJECT

 public:
  CDlgKdxParameters(CMethodParams* record, CKdxProtocol* link, QWidget* parent = nullptr);
  KdxParameterModel& Model() { return m_model; }
  void ShowFields();
  // Takes the fields; false (after the range message) when one is out of range.
  bool TakeFields();

 public slots:
  void accept() override;
  void reject() override;  // not while the values are being sent
  void OnDefaults();

 private:
  KdxParameterModel m_model;
  std::array<QLineEdit*, KdxParameterModel::kFields> m_edits{};
};
