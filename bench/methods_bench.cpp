// The method browser's listing of a folder of 500 method files with their
// comments, and the opening of the instrument settings sheet on a record and
// of the options sheet.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <string>

#include "app/device_settings_sheet.h"
#include "app/method_store.h"
#include "app/options/options_sheet.h"
#include "bench/qt_bench_app.h"
#include "data/datei.h"
#include "platform/qt/language_library.h"

namespace {

// The first call of MethodFolder saves the method files into a temporary folder that stays until
// exit; later calls return the same path, so the listing benchmark times List() without the
// saving. The two sheet benchmarks need the application object and a language library before they
// build a sheet. Each pass creates, shows, hides and destroys a new sheet, so nothing built in one
// pass is reused in the next.
const std::string& MethodFolder() {
  // Declared before the string, because the path is taken from it when the string is initialised.
  static QTemporaryDir dir;
  static const std::string folder = [] {
    const std::string path = dir.path().toStdString();
    CMethodParams m;
    m.m_nSections = 127;
    m.m_fSampleInterval = 1.0f;
    std::time_t created = 1766100000;
    velmora::app::CFileMethodStore store(path);
    // The files are method0 to method499, all with the same creation time but each with its own
    // comment of two lines.
    for (int i = 0; i < 500; ++i) {
      m.m_strComment = "Method " + std::to_string(i) + "\nsecond line of the comment";
      store.Save(m, "method" + std::to_string(i), &created);
    }
    return path;
  }();
  return folder;
}

void BM_ListMethodFiles(benchmark::State& state) {
  velmora::app::CFileMethodStore store(MethodFolder());
  for (auto _ : state) {
    auto list = store.List();
    // A shorter list would take less time and give a false result, so the run ends at once.
    if (list.size() != 500) return state.SkipWithError("listing incomplete");
    benchmark::DoNotOptimize(list);
  }
  state.SetLabel("500 files with comments");
}
BENCHMARK(BM_ListMethodFiles)->Unit(benchmark::kMillisecond);

void BM_OpenSettingsSheet(benchmark::State& state) {
  BenchApplication("methods_bench");
  // The result of the first attempt is kept: after a failure later calls skip without loading
  // again.
  static bool loaded = [] {
    auto lib = platform::LanguageLibrary::Load("vlrese", QCoreApplication::applicationDirPath());
    if (!lib.library) return false;
    platform::SetResourceLibrary(std::move(lib.library));
    return true;
  }();
  if (!loaded) return state.SkipWithError("no language bundle");
  CMethodParams record;
  record.m_nSections = 0x27;
  record.m_fSampleInterval = 2.0f;
  for (auto _ : state) {
    velmora::app::CDlgVxn3Settings sheet(nullptr, 0, true);
    // The pages get the record before the dialog is created.
    sheet.LoadPages(record);
    sheet.Create();
    sheet.Dialog()->show();
    // Handles the events queued by show() while the sheet is still visible, so that their work is
    // timed.
    QCoreApplication::processEvents();
    sheet.Dialog()->hide();
  }
}
BENCHMARK(BM_OpenSettingsSheet)->Unit(benchmark::kMillisecond);

void BM_OpenOptionsSheet(benchmark::State& state) {
  BenchApplication("methods_bench");
  // A library that is already set, for example by the benchmark above, is used as it is. This
  // check comes before the loop, so loading is not timed.
  if (!platform::ResourceLibrary()) {
    auto lib = platform::LanguageLibrary::Load("vlrese", QCoreApplication::applicationDirPath());
    if (!lib.library) return state.SkipWithError("no language bundle");
    platform::SetResourceLibrary(std::move(lib.library));
  }
  for (auto _ : state) {
    velmora::options::COptionsPropSheet sheet(nullptr);
    sheet.Create();
    sheet.Dialog()->show();
    QCoreApplication::processEvents();
    sheet.Dialog()->hide();
  }
}
BENCHMARK(BM_OpenOptionsSheet)->Unit(benchmark::kMillisecond);

}  // namespace
