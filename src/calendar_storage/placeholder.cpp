// filled in by the calendar core
