// TextBlocks: the names of a data file's entries kept a block of many to one allocation instead of one
// each. Every name is a QString of its own that shares its block's ownership the way copies of one
// QString share theirs: copying, changing and freeing it work as for any QString (a change to a name
// still shared makes it a copy of its own), and a block goes when its last name does.
#pragma once

#include <QString>

namespace memvela {

class TextBlocks {
public:
    // Longer texts take an allocation of their own, so that one long name cannot hold a block.
    static constexpr qsizetype kLongest = 256;

    // Room for n units (n at most kLongest), to be written by the caller and then taken.
    char16_t* Room(qsizetype n);
    // The n units written at the room that Room gave last, as a text.
    QString Take(char16_t* at, qsizetype n);

private:
    // The block being filled, of which this holds one reference.
    QString::DataPointer m_block;
    char16_t* m_free = nullptr;
    char16_t* m_end = nullptr;
};

} // namespace memvela
