// What a screen reader reads for the whiteboard's windows: every control, the drawing tools'
// picture-only buttons among them, by a name of its own.

#include "wbwindowenv.h"

#include "support/accesssupport.h"
#include "whiteboard/tools/screencapturewidget.h"
#include "whiteboard/tools/textedit.h"
#include "whiteboard/tools/toolbarbutton.h"
#include "whiteboard/window/sharedwhiteboard.h"

#include <gtest/gtest.h>

using telarix::test::SpokenName;
using telarix::test::EveryControlNamed;

// The drawing tools and the format buttons showed pictures only, with no name to read.
TEST(WbWindowNames, EveryControlOfTheWindowAndItsToolsHasANameOfItsOwn)
{
    wbtest::WindowEnvironment env;
    ZB::SharedWhiteBoard window(nullptr, false, "KN1 on Linux");
    const QList<ZB::ToolBarButton *> tools = window.findChildren<ZB::ToolBarButton *>();
    ASSERT_FALSE(tools.isEmpty());
    for (ZB::ToolBarButton *tool : tools)
        EXPECT_EQ(SpokenName(tool), tool->toolTip()) << qPrintable(tool->objectName());
    EXPECT_TRUE(EveryControlNamed(&window));

    ZB::TextEdit text{nullptr, QString()};
    EXPECT_TRUE(EveryControlNamed(&text));
    ZB::ScreenCaptureWidget capture(nullptr, QPoint(10, 10));
    EXPECT_TRUE(EveryControlNamed(&capture));
}
