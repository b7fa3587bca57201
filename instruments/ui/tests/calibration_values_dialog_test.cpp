/*
 * Checks the calibration values dialog by building it on two one-column matrices, the factors to
 * be edited and the values the instrument holds. The tests reach the controls by id, read their
 * texts and enabled states, then type or click as an operator would. The edited factors are
 * compared after OK, since the dialog writes them back into the matrix it was given. Both matrices
 * must therefore outlive the dialog.
 */
#include "instruments/ui/calibration_values_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/language.h"
#include "platform/qt/language_library.h"
#include "platform/qt/testing/qt_test_support.h"

namespace {

// The cast gives null for a control that is not a QLineEdit, and the tests use the result
// unchecked, so id must name an edit field.
QLineEdit* Field(QWidget* dlg, int id) { return qobject_cast<QLineEdit*>(platform::DialogItem(dlg, id)); }

// NEWMAT counts rows and columns from 1, so Column(6, 10) holds 11 to 16, with 11 in row 1.
NEWMAT::Matrix Column(int rows, double first) {
  NEWMAT::Matrix m(rows, 1);
  for (int r = 1; r <= rows; ++r) m(r, 1) = first + r;
  return m;
}

TEST(CalibrationValuesDialog, ShowsTheRowsOfBothMatrices) {
  NEWMAT::Matrix factors = Column(6, 0);
  factors(1, 1) = 0.0;
  factors(2, 1) = 1.23456;
  NEWMAT::Matrix device = Column(6, 10);
  CDlgCalibrationValues dlg(&factors, &device);
  // A factor of exactly zero shows as a bare 0; other values get four decimals, so 1.23456 is
  // rounded to 1.2346.
  EXPECT_EQ(Field(&dlg, 1591)->text(), "0");
  EXPECT_EQ(Field(&dlg, 1592)->text(), "1.2346");
  EXPECT_EQ(Field(&dlg, 1572)->text(), "11.0000");
  // Six rows fill 1591 to 1596; the field for row seven is disabled and empty.
  EXPECT_TRUE(Field(&dlg, 1596)->isEnabled());
  EXPECT_FALSE(Field(&dlg, 1597)->isEnabled());
  EXPECT_EQ(Field(&dlg, 1597)->text(), "");
  EXPECT_FALSE(platform::DialogItem(&dlg, 1550)->isEnabled());
  EXPECT_FALSE(platform::DialogItem(&dlg, 1551)->isEnabled());
  velmora::testing::SaveWidgetPng(&dlg, "calibration_values_dialog");
}

// Caption, row labels, column headings and buttons come from the language
// bundle, so the German program shows German texts throughout.
TEST(CalibrationValuesDialog, TextsComeFromTheStringTable) {
  NEWMAT::Matrix factors = Column(2, 0);
  NEWMAT::Matrix device = Column(2, 10);
  CDlgCalibrationValues dlg(&factors, &device);
  EXPECT_EQ(dlg.windowTitle().toStdString(), LoadString(20474));
  EXPECT_FALSE(LoadString(20474).empty());
  // 1571 labels row 1 and 1550 row 10: the ids do not run on through all the rows.
  EXPECT_EQ(qobject_cast<QLabel*>(platform::DialogItem(&dlg, 1571))->text().toStdString(), FormatString(3050, 1));
  EXPECT_EQ(qobject_cast<QLabel*>(platform::DialogItem(&dlg, 1550))->text().toStdString(), FormatString(3050, 10));
  QStringList labels;
  for (QLabel* l : dlg.findChildren<QLabel*>()) labels << l->text();
  for (UINT heading : {3087u, 3088u}) {
    EXPECT_FALSE(LoadString(heading).empty()) << heading;
    EXPECT_TRUE(labels.contains(QString::fromStdString(LoadString(heading)))) << heading;
  }
  EXPECT_EQ(qobject_cast<QPushButton*>(platform::DialogItem(&dlg, IDOK))->text().toStdString(), LoadString(9001));
  EXPECT_EQ(qobject_cast<QPushButton*>(platform::DialogItem(&dlg, IDCANCEL))->text().toStdString(), LoadString(9002));
}

TEST(CalibrationValuesDialog, TakingTheInstrumentsValuesThenOk) {
  NEWMAT::Matrix factors = Column(12, 0);
  NEWMAT::Matrix device = Column(12, 0.123456);
  CDlgCalibrationValues dlg(&factors, &device);
  qobject_cast<QPushButton*>(platform::DialogItem(&dlg, 1590))->click();
  qobject_cast<QPushButton*>(platform::DialogItem(&dlg, IDOK))->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // The values pass through four-decimal text, which can move each by up to half of 0.0001:
  // 1.123456 comes back as 1.1235.
  for (int r = 1; r <= 10; ++r) EXPECT_NEAR(factors(r, 1), device(r, 1), 5e-5);
  EXPECT_EQ(factors(11, 1), 11.0);  // beyond ten rows: neither shown nor changed
  EXPECT_EQ(factors(12, 1), 12.0);
}

TEST(CalibrationValuesDialog, RowsNotShownKeepTheirFactors) {
  NEWMAT::Matrix factors = Column(6, 0);
  // The instrument has two rows fewer than the factors; rows 5 and 6 must come through OK
  // unchanged.
  NEWMAT::Matrix device = Column(4, 10);
  CDlgCalibrationValues dlg(&factors, &device);
  Field(&dlg, 1591)->setText("2.5");
  Field(&dlg, 1592)->setText("x");
  qobject_cast<QPushButton*>(platform::DialogItem(&dlg, IDOK))->click();
  EXPECT_EQ(factors(1, 1), 2.5);
  EXPECT_EQ(factors(2, 1), 0.0);  // not a number
  EXPECT_EQ(factors(5, 1), 5.0);
  EXPECT_EQ(factors(6, 1), 6.0);
}

// An instrument without stored factors: the factors OK sends are shown and
// editable; the instrument's column stays empty and taking it changes nothing.
TEST(CalibrationValuesDialog, FactorsAreShownWhereTheInstrumentHoldsNone) {
  NEWMAT::Matrix factors = Column(3, 0);
  // A default-constructed matrix has no rows.
  NEWMAT::Matrix device;
  CDlgCalibrationValues dlg(&factors, &device);
  EXPECT_EQ(Field(&dlg, 1591)->text(), "1.0000");
  EXPECT_EQ(Field(&dlg, 1593)->text(), "3.0000");
  EXPECT_TRUE(Field(&dlg, 1593)->isEnabled());
  EXPECT_TRUE(platform::DialogItem(&dlg, 1575)->isEnabled());
  EXPECT_FALSE(Field(&dlg, 1572)->isEnabled());
  EXPECT_EQ(Field(&dlg, 1572)->text(), "");
  EXPECT_FALSE(Field(&dlg, 1594)->isEnabled());
  // Taking over an empty column must not clear the factors: rows 1 and 3 are still 1 and 3 after
  // OK, and only the typed row 2 differs.
  qobject_cast<QPushButton*>(platform::DialogItem(&dlg, 1590))->click();
  Field(&dlg, 1592)->setText("0.75");
  qobject_cast<QPushButton*>(platform::DialogItem(&dlg, IDOK))->click();
  EXPECT_EQ(factors(1, 1), 1.0);
  EXPECT_EQ(factors(2, 1), 0.75);
  EXPECT_EQ(factors(3, 1), 3.0);
}

}  // namespace
