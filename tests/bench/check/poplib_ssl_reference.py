#!/usr/bin/python3
"""The reference of the POP3S benchmark: a bare client on Python's poplib.POP3_SSL sending the
commands of a check of new messages (USER, PASS, STAT, then UIDL n, TOP n 0 and LIST n for each
message, QUIT), the server's certificate verified against CAFILE.

    poplib_ssl_reference.py HOST PORT USER PASSWORD CAFILE

Prints the seconds from the connection to the end of QUIT, and the number of messages.
"""
import poplib
import ssl
import sys
import time


def main():
    host, port, user, password, cafile = sys.argv[1:6]
    context = ssl.create_default_context(cafile=cafile)
    start = time.perf_counter()
    pop = poplib.POP3_SSL(host, int(port), context=context)
    pop.user(user)
    pop.pass_(password)
    count, _ = pop.stat()
    for n in range(1, count + 1):
        pop.uidl(n)
        pop.top(n, 0)
        pop.list(n)
    pop.quit()
    print("%.6f %d" % (time.perf_counter() - start, count))


if __name__ == "__main__":
    main()
