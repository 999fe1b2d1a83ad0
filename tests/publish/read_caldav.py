#!/usr/bin/python3
"""A second, independent CalDAV client (python3-caldav) for the publish tests.

read_caldav.py dump URL USER PASSWORD FIRST_YEAR LAST_YEAR [CA_FILE]
    one JSON object per event of the calendar: href name, uid, summary, whether it is all-day, the dates it falls on
    between the two years (yearly rules expanded with dateutil) and its alarm triggers in seconds.
read_caldav.py put URL USER PASSWORD ICS_FILE [CA_FILE]
    stores the event of ICS_FILE in the calendar, as another program would.
"""
import datetime
import json
import sys

import caldav
import icalendar
from dateutil import rrule


def calendar(url, user, password, ca):
    client = caldav.DAVClient(url, username=user, password=password, ssl_verify_cert=ca or True)
    return client.calendar(url=url)


def dump(cal, first, last):
    window_start = datetime.datetime(first, 1, 1)
    window_end = datetime.datetime(last, 12, 31)
    for item in cal.events():
        parsed = icalendar.Calendar.from_ical(item.data)
        for ev in parsed.walk("VEVENT"):
            start = ev.decoded("DTSTART")
            all_day = not isinstance(start, datetime.datetime)
            if not all_day:
                start = start.date()
            if "RRULE" in ev:
                rule = rrule.rrulestr(ev["RRULE"].to_ical().decode(),
                                      dtstart=datetime.datetime.combine(start, datetime.time()))
                dates = [d.date() for d in rule.between(window_start, window_end, inc=True)]
            else:
                dates = [start] if first <= start.year <= last else []
            alarms = [int(a.decoded("TRIGGER").total_seconds()) for a in ev.walk("VALARM")]
            print(json.dumps({
                "name": str(item.url).rstrip("/").rsplit("/", 1)[-1],
                "uid": str(ev["UID"]),
                "summary": str(ev["SUMMARY"]),
                "recurring": "RRULE" in ev,
                "allDay": all_day,
                "dates": [d.isoformat() for d in dates],
                "alarms": alarms,
            }, ensure_ascii=False))


def main():
    command, url, user, password = sys.argv[1:5]
    if command == "dump":
        ca = sys.argv[7] if len(sys.argv) > 7 else None
        dump(calendar(url, user, password, ca), int(sys.argv[5]), int(sys.argv[6]))
    elif command == "put":
        ca = sys.argv[6] if len(sys.argv) > 6 else None
        with open(sys.argv[5], encoding="utf-8") as f:
            calendar(url, user, password, ca).save_event(f.read())
    else:
        raise SystemExit("unknown command " + command)


main()
