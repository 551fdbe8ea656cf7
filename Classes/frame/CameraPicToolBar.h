#pragma once
// CameraPicToolBar: a transparent tool bar (not opaque, clear background, no bar drawn) that
// serves as a container of bar buttons, e.g. several buttons on one side of a navigation bar.
// Shared by the album and the picture viewer, so it lives in the frame below both.
//
// Main thread only.

#include "platform/uikit/controls/Toolbar.h"

class CameraPicToolBar : public ui::Toolbar {
public:
    explicit CameraPicToolBar(const cg::Rect& frame);

    void drawRect(cg::Context& context, const cg::Rect& rect) override;
};
