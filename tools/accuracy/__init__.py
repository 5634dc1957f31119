"""The accuracy report's parts: sampling (seeded points), rows (a row and its
measurement), panels_mills and panels_normal (the rows of each function and
the references they need), render (the table and the plot).  The entry point
is tools/accuracy_report.py."""
