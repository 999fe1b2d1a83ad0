// Clock: where the records module learns today's date; SystemClock reads the local calendar date.
#pragma once

#include "calendar/DateValue.h"

namespace memvela {

class Clock {
public:
    virtual ~Clock() = default;
    virtual Date Today() const = 0;
};

class SystemClock : public Clock {
public:
    Date Today() const override;
};

} // namespace memvela
