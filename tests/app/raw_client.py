#!/usr/bin/env python3
"""A warehouse system's raw port client: writes documents to HOST:PORT.

  raw_client.py HOST PORT [--file F] [--query BYTES] [--hold S] [--parallel N]
                [--stamp FILE] [--answer-bytes N] [--cut N]

--file F       the print data (sent in one go)
--query BYTES  sent before the data (Python escapes: '~HS', '\\x1b!?'); the
               answer is read (until --answer-bytes bytes or 3 s of quiet)
               and written to standard output as it came
--hold S       stays connected S seconds after the last byte, silent
--cut N        sends only the first N bytes of the file, then closes
--parallel N   N clients at once, each its own connection (same data)
--source ADDR  connects from this local address
--stamp FILE   writes the time of the last byte written (ns since the epoch)
Exit status 0 when every client wrote everything it had to (a connection the
server ends early is reported with status 2).
"""
import argparse
import socket
import sys
import threading
import time


def one_client(args, data, results, index):
    try:
        source = (args.source, 0) if args.source else None
        with socket.create_connection((args.host, args.port), timeout=10, source_address=source) as conn:
            answer = b""
            if args.query:
                conn.sendall(args.query.encode("latin-1").decode("unicode_escape").encode("latin-1"))
                conn.settimeout(3)
                try:
                    while args.answer_bytes == 0 or len(answer) < args.answer_bytes:
                        chunk = conn.recv(4096)
                        if not chunk:
                            break
                        answer += chunk
                except socket.timeout:
                    pass
                conn.settimeout(10)
            if data:
                conn.sendall(data)
            stamp = time.time_ns()
            if args.hold > 0:
                time.sleep(args.hold)
            results[index] = (0, answer, stamp)
    except (BrokenPipeError, ConnectionResetError) as error:
        results[index] = (2, b"", 0)
        print(f"client {index}: {error}", file=sys.stderr)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("port", type=int)
    parser.add_argument("--file")
    parser.add_argument("--query", default="")
    parser.add_argument("--hold", type=float, default=0)
    parser.add_argument("--cut", type=int, default=-1)
    parser.add_argument("--parallel", type=int, default=1)
    parser.add_argument("--stamp")
    parser.add_argument("--source", help="the local address to connect from")
    parser.add_argument("--answer-bytes", type=int, default=0)
    args = parser.parse_args()
    data = open(args.file, "rb").read() if args.file else b""
    if args.cut >= 0:
        data = data[: args.cut]
    results = [None] * args.parallel
    threads = [threading.Thread(target=one_client, args=(args, data, results, i)) for i in range(args.parallel)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    status = max(result[0] if result else 2 for result in results)
    for result in results:
        if result and result[1]:
            sys.stdout.buffer.write(result[1])
    sys.stdout.flush()
    if args.stamp:
        with open(args.stamp, "w") as out:
            out.write(str(max(result[2] for result in results if result)) + "\n")
    return status


if __name__ == "__main__":
    sys.exit(main())
