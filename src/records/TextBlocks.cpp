// TextBlocks: names written one after another into a shared block, each ended by a zero unit as every
// QString's text is.
#include "records/TextBlocks.h"

#include <algorithm>

namespace memvela {

namespace {

// About a thousand names of a usual length.
constexpr qsizetype kBlockUnits = 16 * 1024;

} // namespace

char16_t* TextBlocks::Room(qsizetype n)
{
    // The unit after the text holds its zero.
    if (m_end - m_free < n + 1) {
        auto [header, data] = QTypedArrayData<char16_t>::allocate(std::max(kBlockUnits, n + 1));
        Q_CHECK_PTR(header);
        m_block = QString::DataPointer(header, data, 0);
        m_free = data;
        m_end = data + std::max(kBlockUnits, n + 1);
    }
    return m_free;
}

QString TextBlocks::Take(char16_t* at, qsizetype n)
{
    at[n] = u'\0';
    m_free = at + n + 1;
    m_block.ref();
    return QString(QString::DataPointer(m_block.d_ptr(), at, n));
}

} // namespace memvela
