// MockClock: a clock that tells whatever day the test sets.
#pragma once

#include "records/Clock.h"

namespace memvela {

class MockClock : public Clock {
public:
    explicit MockClock(Date d) : m_today(d) {}
    void Set(Date d) { m_today = d; }
    Date Today() const override { return m_today; }

private:
    Date m_today;
};

} // namespace memvela
