#pragma once
// What the per-sample processing of a run (CMessung::SaveRun) needs of the
// analysis and of the open views. The analysis and the diagrams install
// their parts when they are linked in; without them the processing stores and
// reports but analyses and draws nothing.

// The views of the main window as the acquisition sees them. The diagrams
// install an implementation while the program runs; every call comes from
// the thread that processes the sample, with MeasurementLock held.
class CSampleViews {
 public:
  virtual ~CSampleViews() = default;
  virtual void InvalidateMainWindow() = 0;
  // The measurement diagram: its frame and its view window are open.
  virtual bool HasMessView() = 0;
  virtual void InvalidateMessFrame() = 0;  // whole, without erasing
  virtual void DrawMessdatenLive() = 0;    // the newest segment of every curve
  virtual bool HasTextFrame() = 0;
  virtual void InvalidateTextFrame() = 0;
  // The bar/polar diagram.
  virtual bool HasBalkenFrame() = 0;
  virtual void DrawKreis() = 0;
  virtual void DrawBars(int sample) = 0;
};
// Installs the views (null: none open) and returns the ones before.
CSampleViews* SetSampleViews(CSampleViews* views);
CSampleViews* GetSampleViews();


// The majority vote of the recognition over the class indexes of the
// window's samples (indexes outside 0..substances are not counted): the best
// index when it was found for more than half of the samples, else 0.
int MajorityClass(const int* classes, int count, int substances);
