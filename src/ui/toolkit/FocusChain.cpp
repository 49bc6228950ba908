#include "ui/toolkit/FocusChain.h"

#include <QApplication>
#include <QRect>
#include <QWidget>
#include <algorithm>
#include <map>

#include "ui/toolkit/MControl.h"

namespace DUI {

namespace {

// A control that takes the focus, or an area with such controls inside (`inner`).
struct Block {
    QRect rect;
    MControl* control;
    std::vector<Block> inner;
};

QWidget* FocusTarget(MControl* control) {
    return control->focusProxy() ? control->focusProxy() : control;
}

bool TakesTabFocus(MControl* control) {
    const QWidget* target = FocusTarget(control);
    return (target->focusPolicy() & Qt::TabFocus) && target->isEnabled() &&
           control->isVisibleTo(control->window());
}

using Children = std::map<const QWidget*, std::vector<MControl*>>;

std::vector<Block> BlocksOf(const std::vector<MControl*>& controls, const Children& children) {
    std::vector<Block> blocks;
    for (MControl* control : controls) {
        auto inside = children.find(control);
        if (inside != children.end()) {
            if (!control->isVisibleTo(control->window()))
                continue;
            Block area{control->GetRect(), control, BlocksOf(inside->second, children)};
            if (!area.inner.empty())
                blocks.push_back(std::move(area));
        } else if (TakesTabFocus(control)) {
            blocks.push_back(Block{control->GetRect(), control, {}});
        }
    }
    return blocks;
}

// Splits wherever a line across the whole set passes between blocks: horizontal lines
// (`rows`) or vertical ones. One group when no line does.
std::vector<std::vector<Block>> Split(std::vector<Block> blocks, bool rows) {
    auto start = [rows](const Block& b) { return rows ? b.rect.top() : b.rect.left(); };
    auto end = [rows](const Block& b) {
        return rows ? b.rect.top() + b.rect.height() : b.rect.left() + b.rect.width();
    };
    std::stable_sort(blocks.begin(), blocks.end(),
                     [&](const Block& a, const Block& b) { return start(a) < start(b); });
    std::vector<std::vector<Block>> groups;
    int reach = 0;
    for (Block& block : blocks) {
        if (groups.empty() || start(block) >= reach) {
            groups.emplace_back();
            reach = end(block);
        }
        reach = std::max(reach, end(block));
        groups.back().push_back(std::move(block));
    }
    return groups;
}

void Order(std::vector<Block> blocks, std::vector<MControl*>& out);

void Emit(Block& block, std::vector<MControl*>& out) {
    if (block.inner.empty()) {
        out.push_back(block.control);
    } else {
        Order(std::move(block.inner), out);
    }
}

void Order(std::vector<Block> blocks, std::vector<MControl*>& out) {
    if (blocks.size() > 1) {
        std::vector<std::vector<Block>> groups = Split(blocks, true);
        if (groups.size() == 1)
            groups = Split(blocks, false);
        if (groups.size() > 1) {
            for (std::vector<Block>& group : groups)
                Order(std::move(group), out);
            return;
        }
        // Overlapping so that no line passes between them: top to bottom, left to right.
        std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
            return a.rect.top() != b.rect.top() ? a.rect.top() < b.rect.top() : a.rect.left() < b.rect.left();
        });
    }
    for (Block& block : blocks)
        Emit(block, out);
}

}  // namespace

std::vector<MControl*> FocusChain(const std::vector<MControl*>& controls) {
    // Controls by the area holding them; the others sit in the dialog itself.
    Children children;
    std::vector<MControl*> top;
    for (MControl* control : controls) {
        auto* area = dynamic_cast<MControl*>(control->parentWidget());
        if (area && std::find(controls.begin(), controls.end(), area) != controls.end()) {
            children[area].push_back(control);
        } else {
            top.push_back(control);
        }
    }
    std::vector<MControl*> chain;
    Order(BlocksOf(top, children), chain);
    return chain;
}

bool MoveFocus(const std::vector<MControl*>& controls, bool forward) {
    const std::vector<MControl*> chain = FocusChain(controls);
    if (chain.empty())
        return false;
    const int count = static_cast<int>(chain.size());
    // The control holding the focus: the focus widget itself or the control it sits in.
    int at = -1;
    for (QWidget* widget = QApplication::focusWidget(); widget && at < 0; widget = widget->parentWidget()) {
        auto found = std::find(chain.begin(), chain.end(), widget);
        if (found != chain.end())
            at = static_cast<int>(found - chain.begin());
    }
    int next = forward ? 0 : count - 1;
    if (at >= 0)
        next = (at + (forward ? 1 : count - 1)) % count;
    FocusTarget(chain[static_cast<std::size_t>(next)])
        ->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

}  // namespace DUI
