// The frame's view commands: the three diagram windows with their saved and
// default placements, the layout at start and its reset, scales and charts,
// the bars, the configuration report, printing and help.
#include "app/view_commands.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMoveEvent>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>
#include <QTreeView>

#include "app/page_setup_dialog.h"
#include "app/shell_services.h"
#include "diagrams/diagram_hooks.h"
#include "diagrams/display_globals.h"
#include "diagrams/views.h"
#include "platform/language.h"
#include "platform/qt/help.h"
#include "platform/qt/language_library.h"
#include "platform/qt/qt_ui_services.h"
#include "platform/ui_services.h"
#include "recognition/analyse.h"

namespace velmora::app {
namespace {

constexpr UINT ID_VIEW_MESS = 32794;
constexpr UINT ID_VIEW_BALKEN = 32793;
constexpr UINT ID_VIEW_TEXT = 32805;
constexpr UINT ID_BALKENDIAGRAMM = 32792;
constexpr UINT ID_KREISDIAGRAMM = 32806;
constexpr UINT ID_SCALE_LINEAR = 32795;
constexpr UINT ID_SCALE_LOG = 32796;
constexpr UINT ID_MESSUNG_STOP = 32797;
constexpr UINT IDS_SENSOR_VALUES_TITLE = 4162;
constexpr UINT IDS_HELP_FILE = 4223;
constexpr UINT kSwRestore = 9;
constexpr int kUpkeepMs = 200;

// One diagram window: its command, failure text and the globals it keeps.
struct WindowSpec {
  UINT command;
  UINT failureText;
  std::atomic<platform::WindowId>* handle;
  WindowPlacement* placement;
  BYTE CMainFrame::*flag;
  bool CMainFrame::*frameHandle;
  int* reopen;
};

const WindowSpec& Spec(DiagramWindow w) {
  static const WindowSpec specs[] = {
      {ID_VIEW_MESS, 4116, &g_hMessFrame, &g_wpDiagWindow, &CMainFrame::m_bMessOpen, &CMainFrame::m_hMessFrame,
       &g_nIsMessDispl},
      {ID_VIEW_BALKEN, 4106, &g_hBalkenFrame, &g_wpBarPolarWindow, &CMainFrame::m_bBalkenOpen,
       &CMainFrame::m_hBalkenFrame, &g_nIsBalkKreisDispl},
      {ID_VIEW_TEXT, 4161, &g_hTextFrame, &g_wpTextWindow, &CMainFrame::m_bTextOpen, &CMainFrame::m_hTextFrame,
       &g_nIsWiederstandWerteDispl},
  };
  return specs[static_cast<int>(w)];
}

// Held as plain objects: a frame that is being destroyed is compared, never cast.
QPointer<QObject>& ChildFrame(DiagramWindow w) {
  static QPointer<QObject> frames[3];
  return frames[static_cast<int>(w)];
}

// A window id for the child frame: the program's Qt services repaint it by
// that id; under other services (tests) any non-zero id names it.
platform::WindowId RegisterChild(QWidget* child) {
  if (auto* qt = dynamic_cast<platform::qt::QtUiServices*>(&platform::GetUiServices())) return qt->RegisterWindow(child);
  static platform::WindowId next = 0x10000;
  return ++next;
}

// The child frame hands its moves to its view, which stores the placement.
class ChildFrameMoves : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Move) {
      if (auto* sub = qobject_cast<QMdiSubWindow*>(watched); sub && sub->widget()) {
        QMoveEvent move(sub->widget()->pos(), sub->widget()->pos());
        QCoreApplication::sendEvent(sub->widget(), &move);
      }
    }
    return false;
  }
};

CExtView* NewView(DiagramWindow w) {
  switch (w) {
    case DiagramWindow::Mess: return new CVelmoraView;
    case DiagramWindow::Balken: return new CWinBalkenView;
    case DiagramWindow::Text: return new CWinTextView;
  }
  return nullptr;
}

CViewWindowSlot* SlotOf(DiagramWindow w) {
  switch (w) {
    case DiagramWindow::Mess: return &g_pMessViewWnd;
    case DiagramWindow::Balken: return &g_pBalkenViewWnd;
    case DiagramWindow::Text: return nullptr;  // the text view has no live drawing
  }
  return nullptr;
}

QRect ClientArea(CMainFrame& frame) {
  QMdiArea* mdi = frame.MdiArea();
  if (QLayout* layout = frame.layout()) layout->activate();
  return QRect(QPoint(0, 0), mdi->viewport()->size());
}

void OpenWindow(CMainFrame& frame, DiagramWindow w) {
  const WindowSpec& spec = Spec(w);
  // The placement to apply, taken before the new frame's first size stores its own.
  const QRect area = ClientArea(frame);
  WindowPlacement wp = *spec.placement;
  if (NormalRectEmpty(wp)) {
    const QRect r = DefaultPlacement(w, area.width(), area.height(), SensorWindowWidth(frame));
    wp.length = sizeof(WindowPlacement);
    wp.left = r.left();
    wp.top = r.top();
    wp.right = r.left() + r.width();
    wp.bottom = r.top() + r.height();
    wp.showCmd = kSwRestore;
    wp.flags = 0;
  }
  CExtView* view = NewView(w);
  QMdiSubWindow* sub = view ? frame.MdiArea()->addSubWindow(view) : nullptr;
  if (!sub) {
    delete view;
    platform::MessageBoxId(spec.failureText);
    return;
  }
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->installEventFilter(new ChildFrameMoves(sub));
  ChildFrame(w) = sub;
  if (CViewWindowSlot* slot = SlotOf(w)) *slot = view->Surface();
  *spec.handle = RegisterChild(sub);
  frame.*spec.frameHandle = true;
  bool CMainFrame::*frameHandle = spec.frameHandle;
  const platform::WindowId id = spec.handle->load();
  CMainFrame* owner = &frame;
  QObject::connect(sub, &QObject::destroyed, &frame, [owner, frameHandle, w, sub, id] {
    if (auto* qt = dynamic_cast<platform::qt::QtUiServices*>(&platform::GetUiServices())) qt->UnregisterWindow(id);
    // Closed by its own close box (or by the command): the flags follow,
    // unless the frame itself is going.
    const QObject* held = ChildFrame(w).data();
    if (MainFrame() != owner || (held && held != static_cast<QObject*>(sub))) return;
    owner->*frameHandle = false;
    owner->SyncViewFlags();
  });
  *spec.reopen = 1;
  *spec.placement = wp;
  const QRect placed =
      PlaceOnArea(QRect(wp.left, wp.top, wp.right - wp.left, wp.bottom - wp.top), {area}, area);
  sub->setGeometry(placed);
  if (wp.showCmd == 3 /* maximised */) sub->showMaximized();
  else sub->show();
  frame.CheckButton(spec.command, true);
  frame.*spec.flag = 1;
  if (w == DiagramWindow::Text) {
    g_szTextTitle = LoadString(IDS_SENSOR_VALUES_TITLE);
    sub->setWindowTitle(QString::fromStdString(g_szTextTitle));
  }
  if (w != DiagramWindow::Mess) RepaintFrame(g_hMessFrame);
}

void CloseWindow(CMainFrame& frame, DiagramWindow w) {
  const WindowSpec& spec = Spec(w);
  QObject* sub = ChildFrame(w).data();
  ChildFrame(w) = nullptr;
  delete sub;  // the view clears its slot and handle
  *spec.handle = platform::kNoWindow;
  frame.*spec.frameHandle = false;
  frame.CheckButton(spec.command, false);
  frame.SyncViewFlags();
}

CExtView* ActiveView(CMainFrame& frame) {
  QMdiSubWindow* sub = frame.MdiArea()->activeSubWindow();
  return sub ? qobject_cast<CExtView*>(sub->widget()) : nullptr;
}

// The child frames' titles come from the language bundle.
void TakeChildTitles(CMainFrame& frame) {
  if (!frame.m_szMessdatenTitle.isEmpty()) g_szMessdatenTitle = frame.m_szMessdatenTitle.toStdString();
  if (!frame.m_szAnalyseTitle.isEmpty()) g_szAnalyseTitle = frame.m_szAnalyseTitle.toStdString();
  if (!frame.m_szBalkenTitle.isEmpty()) g_szBalkenTitle = frame.m_szBalkenTitle.toStdString();
  if (!frame.m_szKreisTitle.isEmpty()) g_szKreisTitle = frame.m_szKreisTitle.toStdString();
  g_szTextTitle = LoadString(4162);
}

}  // namespace

void RepaintFrame(const std::atomic<platform::WindowId>& handle) {
  if (const platform::WindowId id = handle.load()) platform::InvalidateFrame(id);
}

// ---- placements ----

QRect DefaultPlacement(DiagramWindow window, int w, int h, int rightWidth) {
  // A narrow area leaves the right-hand column too little room for the
  // sensor value table: the split moves left, the measurement window gives way.
  const int split = std::max(0, std::min(static_cast<int>(0.75 * w - 50), w - rightWidth));
  switch (window) {
    case DiagramWindow::Mess: return QRect(QPoint(0, 0), QPoint(split, h) - QPoint(1, 1));
    case DiagramWindow::Balken: return QRect(QPoint(split, h / 2), QPoint(w, h) - QPoint(1, 1));
    case DiagramWindow::Text: return QRect(QPoint(split, 0), QPoint(w, h / 2) - QPoint(1, 1));
  }
  return {};
}

int SensorWindowWidth(const QWidget& frame) {
  // The table, the view's frame and a vertical scroll bar, inside the child
  // frame's borders.
  const QStyle* style = frame.style();
  return SensorTableWidth() + 2 * style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth) +
         2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth) + style->pixelMetric(QStyle::PM_ScrollBarExtent);
}

QRect PlaceOnArea(const QRect& rect, const QList<QRect>& areas, const QRect& primary) {
  // A window is usable where a strip of its title bar shows.
  constexpr int kMinWidth = 64, kMinHeight = 24;
  for (const QRect& area : areas) {
    const QRect common = area.intersected(rect);
    if (common.width() >= std::min(kMinWidth, rect.width()) && common.height() >= std::min(kMinHeight, rect.height()) &&
        rect.top() >= area.top() - kMinHeight / 2 && rect.top() < area.bottom() - kMinHeight / 2)
      return rect;
  }
  if (primary.isEmpty()) return rect;
  const QSize size(std::max(1, std::min(rect.width(), primary.width())), std::max(1, std::min(rect.height(), primary.height())));
  const int left = std::clamp(rect.left(), primary.left(), primary.left() + primary.width() - size.width());
  const int top = std::clamp(rect.top(), primary.top(), primary.top() + primary.height() - size.height());
  return QRect(QPoint(left, top), size);
}

QRect OnScreenRect(const QRect& rect) {
  QList<QRect> areas;
  for (const QScreen* s : QGuiApplication::screens()) areas << s->availableGeometry();
  const QScreen* primary = QGuiApplication::primaryScreen();
  return PlaceOnArea(rect, areas, primary ? primary->availableGeometry() : QRect());
}

// ---- diagram windows ----

bool DiagramWindowOpen(DiagramWindow window) { return !ChildFrame(window).isNull(); }

QWidget* DiagramWindowFrame(DiagramWindow window) { return qobject_cast<QMdiSubWindow*>(ChildFrame(window).data()); }

void ToggleDiagramWindow(CMainFrame& frame, DiagramWindow window) {
  if (window == DiagramWindow::Balken) g_nKreis = frame.IsChecked(ID_BALKENDIAGRAMM) ? 0 : 1;
  if (DiagramWindowOpen(window)) CloseWindow(frame, window);
  else OpenWindow(frame, window);
}

void RestoreDiagramWindows(CMainFrame& frame) {
  TakeChildTitles(frame);
  // The frame has just been shown (maximised, or at its saved place): its
  // final size arrives as window-system events, which the placements need.
  if (frame.isVisible()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  if (g_nLinLog == 2) OnScale(frame, 2);
  else if (g_nLinLog == 3) OnScale(frame, 3);
  const int bar = g_nIsBalkKreisDispl, text = g_nIsWiederstandWerteDispl, mess = g_nIsMessDispl;
  if (bar) {
    if (!DiagramWindowOpen(DiagramWindow::Balken)) ToggleDiagramWindow(frame, DiagramWindow::Balken);
    OnChartKind(frame, g_nBalkKreisDiag == 1 ? 1 : 0);
  }
  if (text && !DiagramWindowOpen(DiagramWindow::Text)) ToggleDiagramWindow(frame, DiagramWindow::Text);
  // Last, so that it is in front.
  if (mess && !DiagramWindowOpen(DiagramWindow::Mess)) ToggleDiagramWindow(frame, DiagramWindow::Mess);
}

void OnResetWindowLayout(CMainFrame& frame) {
  for (DiagramWindow w : {DiagramWindow::Mess, DiagramWindow::Text, DiagramWindow::Balken}) {
    if (frame.*Spec(w).flag && DiagramWindowOpen(w)) CloseWindow(frame, w);
  }
  for (WindowPlacement* wp : {&g_wpDiagWindow, &g_wpBarPolarWindow, &g_wpTextWindow}) {
    wp->left = wp->top = wp->right = wp->bottom = 0;
  }
  for (DiagramWindow w : {DiagramWindow::Balken, DiagramWindow::Text, DiagramWindow::Mess}) {
    if (!DiagramWindowOpen(w)) ToggleDiagramWindow(frame, w);
  }
}

// ---- scales, charts, bars ----

void OnScale(CMainFrame& frame, int linLog) {
  frame.CheckMenuItem(ID_SCALE_LINEAR, linLog == 2);
  frame.CheckMenuItem(ID_SCALE_LOG, linLog == 3);
  if (g_nLinLog == linLog) return;
  g_nLinLog = linLog;
  RepaintFrame(g_hMessFrame);
  RepaintFrame(g_hBalkenFrame);
}

void OnChartKind(CMainFrame& frame, int kreis) {
  frame.CheckButton(ID_BALKENDIAGRAMM, kreis == 0);
  frame.CheckButton(ID_KREISDIAGRAMM, kreis == 1);
  g_nKreis = kreis;
  g_nBalkKreisDiag = kreis;
  RepaintFrame(g_hBalkenFrame);
}

void ToggleBar(CMainFrame& frame, QWidget* bar) {
  if (!bar) return;
  bar->setVisible(!bar->isVisible());
  if (bar == frame.StatusBar() && frame.layout()) frame.layout()->activate();
}

// ---- other windows, printing, help ----

void OnFilePageSetup(CMainFrame& frame) {
  CPageSetupDlg dialog(&frame);
  dialog.SetMargins(g_rcMargins.left, g_rcMargins.right, g_rcMargins.top, g_rcMargins.bottom);
  dialog.DoModal();
  // The margins come back whatever the answer: after Cancel they are the ones put in.
  int margins[4];
  dialog.GetMargins(margins);
  g_rcMargins.left = margins[0];
  g_rcMargins.top = margins[1];
  g_rcMargins.right = margins[2];
  g_rcMargins.bottom = margins[3];
}

void OnFilePrint(CMainFrame& frame, bool preview) {
  CExtView* view = ActiveView(frame);
  if (!view) return;
  if (preview) {
    if (QMdiSubWindow* sub = frame.MdiArea()->activeSubWindow()) sub->showMaximized();
    view->OnFilePrintPreview();
  } else {
    view->OnFilePrint();
  }
}

void OnEditCopy(CMainFrame& frame) {
  if (CExtView* view = ActiveView(frame)) view->CopyToClipboard();
}

void OnHelp(CMainFrame& /*frame*/) { platform::qt::ShowHelpTopic(LoadString(IDS_HELP_FILE)); }

// ---- upkeep ----

const char* ThemeIconName(UINT id) {
  switch (id) {
    case 32779: return "document-new";
    case 32780:
    case 32785: return "document-open";
    case 32781:
    case 32787: return "document-save";
    case 57607: return "document-print";
    case 32791: return "media-playback-start";
    case 32797: return "media-playback-stop";
    case 57670: return "help-contents";
    case 32820: return "list-add";
    default: return nullptr;
  }
}

namespace {

// The file dialogs' dates in the bundle's language (the file model writes them
// in the desktop's).
class FileDateDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QModelIndex source = SourceIndex(index);
    if (source.column() != 3) return;
    if (const auto* model = qobject_cast<const QFileSystemModel*>(source.model()))
      option->text = QLocale().toString(model->lastModified(source), QLocale::ShortFormat);
  }

 private:
  static QModelIndex SourceIndex(QModelIndex index) {
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model()))
      index = proxy->mapToSource(index);
    return index;
  }
};

// Every file dialog of the program: dates in the bundle's language, and the
// detail columns as wide as their texts once the folder is read.
class FileDialogUpkeep : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* dialog = qobject_cast<QFileDialog*>(watched);
    if (!dialog || dialog->property("velmora_upkeep").toBool()) return false;
    dialog->setProperty("velmora_upkeep", true);
    dialog->setItemDelegate(new FileDateDelegate(dialog));
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = dialog->findChild<QFileSystemModel*>();
    if (tree && model) {
      auto fit = [tree] {
        for (int c = 1; c < tree->header()->count(); ++c) tree->resizeColumnToContents(c);
      };
      connect(model, &QFileSystemModel::directoryLoaded, tree, fit);
      fit();
    }
    return false;
  }
};

}  // namespace

void LoadQtTranslations(bool german) {
  // Qt's own texts that come from the locale (the file dialogs' file types and
  // dates) follow the bundle's language too; numbers never go through it.
  QLocale::setDefault(german ? QLocale(QLocale::German, QLocale::Germany)
                             : QLocale(QLocale::English, QLocale::UnitedStates));
  static QPointer<FileDialogUpkeep> upkeep;
  if (!upkeep && qApp) {
    upkeep = new FileDialogUpkeep(qApp);
    qApp->installEventFilter(upkeep);
  }
  static QTranslator* installed = nullptr;
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  if (!german) return;
  auto* translator = new QTranslator;
  if (translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
    installed = translator;
  } else {
    delete translator;
  }
}

namespace {
// The title without the separators of parts that are empty ("Velmora -  - x"
// when no measurement file is named).
class TitleTidier : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowTitleChange) {
      auto* w = static_cast<QWidget*>(watched);
      const QString tidy = TidyTitle(w->windowTitle());
      if (tidy != w->windowTitle()) w->setWindowTitle(tidy);
    }
    return false;
  }
};
}  // namespace

QString TidyTitle(const QString& title) {
  const QString sep = QStringLiteral(" - ");
  QStringList parts = title.split(sep);
  parts.removeIf([](const QString& p) { return p.trimmed().isEmpty(); });
  return parts.join(sep);
}

void StartFrameUpkeep(CMainFrame& frame) {
  if (frame.findChild<QTimer*>(QStringLiteral("command_state_upkeep"))) return;  // once per frame
  // Escape stops the run wherever the keyboard focus is in the frame.
  auto* escape = new QAction(&frame);
  escape->setObjectName(QStringLiteral("escape_stops_run"));
  escape->setShortcut(QKeySequence(Qt::Key_Escape));
  escape->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(escape, &QAction::triggered, &frame, [&frame] { frame.ExecuteCommand(ID_MESSUNG_STOP); });
  frame.addAction(escape);
  frame.installEventFilter(new TitleTidier(&frame));
  frame.setWindowTitle(TidyTitle(frame.windowTitle()));
  // Buttons and keys act on current states, not only the menus when they open.
  auto* timer = new QTimer(&frame);
  timer->setObjectName(QStringLiteral("command_state_upkeep"));
  QObject::connect(timer, &QTimer::timeout, &frame, &CMainFrame::UpdateCommandStates);
  timer->start(kUpkeepMs);
  frame.UpdateCommandStates();
}

}  // namespace velmora::app
