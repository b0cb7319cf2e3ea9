#pragma once

#include <QIcon>
#include <array>

// The program's 49 pictures, shipped in its resources so they look alike on every desktop.
class TImageList {
public:
    static constexpr int Count = 49;

    TImageList();
    // An index outside 0..48 gives an empty icon.
    QIcon Icon(int index) const;
    // The picture for a checkable item: checked, it carries a check mark badge, so on and off tell
    // apart at a glance (some styles only frame a checked item's picture).
    QIcon CheckIcon(int index) const;

private:
    std::array<QIcon, Count> Icons;
};
