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

private:
    std::array<QIcon, Count> Icons;
};
