#!/usr/bin/python3
"""Reads an iCalendar file with python3-icalendar, a reader independent of the writer, and prints one
JSON object per event: uid, summary, description, the all-day dates it falls on between two years
(recurrences expanded with dateutil) and the alarm triggers in days."""
import datetime
import json
import sys

import icalendar
from dateutil import rrule


def main():
    path, first, last = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    with open(path, "rb") as f:
        cal = icalendar.Calendar.from_ical(f.read())
    window_start = datetime.datetime(first, 1, 1)
    window_end = datetime.datetime(last, 12, 31)
    for ev in cal.walk("VEVENT"):
        start = ev.decoded("DTSTART")
        end = ev.decoded("DTEND")
        if isinstance(start, datetime.datetime) or isinstance(end, datetime.datetime):
            raise SystemExit("not an all-day event: " + str(ev.get("UID")))
        if "RRULE" in ev:
            rule = rrule.rrulestr(ev["RRULE"].to_ical().decode(),
                                  dtstart=datetime.datetime.combine(start, datetime.time()))
            dates = [d.date() for d in rule.between(window_start, window_end, inc=True)]
        else:
            dates = [start] if first <= start.year <= last else []
        alarms = []
        for alarm in ev.walk("VALARM"):
            alarms.append(alarm.decoded("TRIGGER").days)
        print(json.dumps({
            "uid": str(ev["UID"]),
            "summary": str(ev["SUMMARY"]),
            "description": str(ev.get("DESCRIPTION", "")),
            "recurring": "RRULE" in ev,
            "length": (end - start).days,
            "dates": [d.isoformat() for d in dates],
            "alarms": alarms,
        }, ensure_ascii=False))


main()
