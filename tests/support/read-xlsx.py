#!/usr/bin/env python3
# read-xlsx.py FILE.xlsx: the workbook as a spreadsheet reads it, as JSON: per
# sheet its name, frozen cell, column widths and every cell with its type
# (openpyxl's: n number, s text, d date or duration), the Python type it reads
# (int, float, str, datetime, timedelta), its value (a date as ISO text, a
# duration in seconds, a number as is) and its number format.
import datetime
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
sheets = []
for sheet in book.worksheets:
    cells = []
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None:
                continue
            value = cell.value
            python = type(value).__name__
            if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
                value = value.isoformat(sep=' ') if isinstance(value, datetime.datetime) else value.isoformat()
            elif isinstance(value, datetime.timedelta):
                value = value.total_seconds()
            cells.append({'row': cell.row, 'column': cell.column, 'type': cell.data_type,
                          'python': python, 'value': value, 'format': cell.number_format,
                          'is_date': bool(cell.is_date)})
    widths = {key: dim.width for key, dim in sheet.column_dimensions.items() if dim.width}
    sheets.append({'name': sheet.title, 'freeze': sheet.freeze_panes, 'widths': widths, 'cells': cells})
json.dump({'sheets': sheets}, sys.stdout, ensure_ascii=False)
