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

// A shown picture or empty area that controls are drawn on: a box of its own in reading order.
bool IsPanel(MControl* control, const Children& children) {
    return control->A11yCaptionPart() == AccessibleControl::CaptionPart::Layout && !children.count(control) &&
           !TakesTabFocus(control) && control->isVisibleTo(control->window());
}

double Area(const QRect& rect) {
    return static_cast<double>(rect.width()) * rect.height();
}

// The smallest panel other than `self` that holds all of `rect`; panels of the same size nest
// in the order they were made. Null when none does.
const Block* PanelAround(const std::vector<Block>& panels, const QRect& rect, const Block* self) {
    const Block* best = nullptr;
    for (const Block& panel : panels) {
        if (&panel == self || !panel.rect.contains(rect))
            continue;
        if (self &&
            (Area(panel.rect) < Area(self->rect) || (Area(panel.rect) == Area(self->rect) && &panel > self)))
            continue;
        if (!best || Area(panel.rect) < Area(best->rect))
            best = &panel;
    }
    return best;
}

// Puts each block into the panel around it, and the panels into theirs; panels with no
// control on them are left out.
std::vector<Block> IntoPanels(std::vector<Block> blocks, const std::vector<Block>& panels) {
    if (panels.empty())
        return blocks;
    std::map<const Block*, std::vector<Block>> held;
    std::vector<Block> loose;
    for (Block& block : blocks) {
        const Block* panel = PanelAround(panels, block.rect, nullptr);
        (panel ? held[panel] : loose).push_back(std::move(block));
    }
    // The smallest panels first, so that each is full before it goes into a bigger one.
    std::vector<const Block*> bySize;
    bySize.reserve(panels.size());
    for (const Block& panel : panels)
        bySize.push_back(&panel);
    std::stable_sort(bySize.begin(), bySize.end(),
                     [](const Block* a, const Block* b) { return Area(a->rect) < Area(b->rect); });
    for (const Block* panel : bySize) {
        auto inside = held.find(panel);
        if (inside == held.end() || inside->second.empty())
            continue;
        Block box{panel->rect, panel->control, std::move(inside->second)};
        const Block* outer = PanelAround(panels, panel->rect, panel);
        (outer ? held[outer] : loose).push_back(std::move(box));
    }
    return loose;
}

std::vector<Block> BlocksOf(const std::vector<MControl*>& controls, const Children& children) {
    std::vector<Block> blocks;
    std::vector<Block> panels;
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
        } else if (IsPanel(control, children)) {
            panels.push_back(Block{control->GetRect(), control, {}});
        }
    }
    return IntoPanels(std::move(blocks), panels);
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

// Moves each control placed after another one right behind it, when both are in the chain.
void PlaceAfterAnchors(std::vector<MControl*>& chain) {
    std::vector<MControl*> placed;
    for (MControl* control : chain) {
        MControl* anchor = control->GetFocusAfter();
        if (anchor && anchor != control && std::find(chain.begin(), chain.end(), anchor) != chain.end())
            placed.push_back(control);
    }
    for (MControl* control : placed) {
        chain.erase(std::find(chain.begin(), chain.end(), control));
        auto anchor = std::find(chain.begin(), chain.end(), control->GetFocusAfter());
        chain.insert(anchor + 1, control);
    }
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
    PlaceAfterAnchors(chain);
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
