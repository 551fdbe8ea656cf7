#include "Classes/frame/CameraPicToolBar.h"

#include "platform/graphics/Color.h"

CameraPicToolBar::CameraPicToolBar(const cg::Rect& frame) : ui::Toolbar(frame) {
    setOpaque(false);
    setBackgroundColor(ui::Color::clear());
}

void CameraPicToolBar::drawRect(cg::Context&, const cg::Rect&) {
    // Nothing of its own: only its buttons show.
}
