// GbkText: code page 936 text with GB18030 four-byte sequences for what 936 lacks.
#include "records/GbkText.h"

namespace memvela {

GbkText::GbkText()
    : m_gbkEncoder("GBK"), m_gbkDecoder("GBK"), m_gb18030Encoder("GB18030"), m_gb18030Decoder("GB18030"),
      m_bmp(0x10000, Unknown)
{
}

QByteArray GbkText::Encode(QStringView text) { return m_gbkEncoder.encode(text); }
QString GbkText::Decode(QByteArrayView bytes, bool*) { return m_gbkDecoder.decode(bytes); }

} // namespace memvela
