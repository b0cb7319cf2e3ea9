// The window's layout as the user left it: size, place, splitters and column widths.
#include "services/uAppSettings.h"
#include "ui/uMain.h"
#include "ui/uNodeNavigator.h"
#include "ui/uTrafficView.h"
#include "ui/uWindowPlace.h"

#include <QSplitter>
#include <algorithm>

namespace {

// Sizes beyond what a desktop can show are no layout of the user's.
constexpr int LargestSide = 32'767;

bool IsSide(int length) {
    return length > 0 && length <= LargestSide;
}

} // namespace

TWindowLayout TfrmMain::WindowLayout() const {
    TWindowLayout layout;
    const QRect area = isMaximized() ? normalGeometry() : geometry();
    layout.Left = area.left();
    layout.Top = area.top();
    layout.Width = area.width();
    layout.Height = area.height();
    layout.Maximized = isMaximized();
    layout.NavigatorWidth = splMain->sizes().value(0);
    layout.TopologyHeight = Navigator->TopologyHeight();
    layout.Columns = Traffic->ColumnWidths();
    return layout;
}

// Runs before the window is first shown. A place that no screen shows any more (a screen since
// unplugged, say) is left out: the window opens centred instead.
void TfrmMain::RestoreWindowLayout() {
    const TWindowLayout& layout = AppSettings().Window;
    if (IsSide(layout.Width) && IsSide(layout.Height))
        resize(layout.Width, layout.Height);
    const QRect saved(layout.Left.value_or(0), layout.Top.value_or(0), width(), height());
    if (layout.Left && layout.Top && IsWithinReach(saved, ScreenAreas()))
        setGeometry(saved);
    else
        CentreOnScreen();
    if (layout.Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    if (IsSide(layout.NavigatorWidth))
        splMain->setSizes({layout.NavigatorWidth, std::max(1, width() - layout.NavigatorWidth)});
    Navigator->SetTopologyHeight(layout.TopologyHeight);
    Traffic->SetColumnWidths(layout.Columns);
}
