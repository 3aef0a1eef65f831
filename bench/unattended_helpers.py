#!/usr/bin/env python3
"""Helpers of bench/unattended.sh, loopback only:

  smtp ADDRESS PORT LOG    a plain SMTP receiver (no TLS, no login) that logs
                           every message as one JSON line
  push ADDRESS PORT LOG    an HTTP receiver that logs every POST with its
                           headers and body as one JSON line
  flood FROM TO COUNT SECONDS
                           sends at most COUNT block requests within at most
                           SECONDS from FROM to the relay at TO:5432 and
                           prints the requests sent and the replies received
  report OUTGOING SMTP_LOG PUSH_LOG
                           compares the messages seen in the outgoing table
                           with those delivered, per channel
"""
import email
import email.header
import email.policy
import http.server
import json
import socket
import socketserver
import sys
import time


def log_line(path, record):
    with open(path, "a", encoding="utf-8") as f:
        f.write(json.dumps(record, ensure_ascii=False) + "\n")


class SmtpHandler(socketserver.StreamRequestHandler):
    timeout = 120

    def reply(self, text):
        self.wfile.write((text + "\r\n").encode())
        self.wfile.flush()

    def handle(self):
        self.reply("220 unattended.invalid ESMTP")
        recipients = []
        while True:
            line = self.rfile.readline(65536)
            if not line:
                return
            verb = line.decode("latin-1").strip().split(" ", 1)[0].upper()
            if verb == "EHLO":
                self.reply("250-unattended.invalid")
                self.reply("250 8BITMIME")
            elif verb == "HELO":
                self.reply("250 unattended.invalid")
            elif verb == "MAIL":
                recipients = []
                self.reply("250 OK")
            elif verb == "RCPT":
                recipients.append(line.decode("latin-1").strip())
                self.reply("250 OK")
            elif verb == "DATA":
                self.reply("354 go ahead")
                data = bytearray()
                while True:
                    chunk = self.rfile.readline(1 << 20)
                    if not chunk or chunk in (b".\r\n", b".\n"):
                        break
                    data += chunk[1:] if chunk.startswith(b"..") else chunk
                message = email.message_from_bytes(bytes(data), policy=email.policy.default)
                log_line(self.server.log, {
                    "time": time.time(),
                    "id": (message.get("Message-ID") or "").strip("<>").split("@")[0],
                    "subject": str(message.get("Subject") or ""),
                    "recipients": len(recipients),
                    "bytes": len(data),
                })
                self.reply("250 queued")
            elif verb == "RSET" or verb == "NOOP":
                self.reply("250 OK")
            elif verb == "QUIT":
                self.reply("221 bye")
                return
            else:
                self.reply("502 not implemented")


class ThreadingTcp(socketserver.ThreadingMixIn, socketserver.TCPServer):
    allow_reuse_address = True
    daemon_threads = True


class PushHandler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace")
        title = str(email.header.make_header(email.header.decode_header(self.headers.get("Title") or "")))
        log_line(self.server.log, {
            "time": time.time(), "path": self.path, "title": title,
            "priority": self.headers.get("Priority"), "tags": self.headers.get("Tags"), "body": body,
        })
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.end_headers()
        self.wfile.write(b'{"id":"ok"}')

    def log_message(self, *args):
        pass


def serve(kind, address, port, log):
    handler = SmtpHandler if kind == "smtp" else PushHandler
    server = (ThreadingTcp if kind == "smtp" else http.server.ThreadingHTTPServer)((address, int(port)), handler)
    server.log = log
    server.serve_forever()


def flood(source, relay, count, seconds):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((source, 0))
    s.setblocking(False)
    sent = received = 0
    end = time.monotonic() + float(seconds)
    block = 2
    while sent < int(count) and time.monotonic() < end:
        # A request as link/LinkFrames.h lays it out: FF F8 06 <block> 00 <sum>.
        frame = bytes([0xFF, 0xF8, 6, block, 0])
        frame += bytes([sum(frame) & 0xFF])
        try:
            s.sendto(frame, (relay, 5432))
            sent += 1
        except BlockingIOError:
            pass
        block = block + 1 if block < 31 else 2
        try:
            while True:
                s.recv(4096)
                received += 1
        except BlockingIOError:
            pass
    drain = time.monotonic() + 2
    while time.monotonic() < drain:
        try:
            s.recv(4096)
            received += 1
        except BlockingIOError:
            time.sleep(0.05)
    print(sent, received)


def report(outgoing_log, smtp_log, push_log):
    # Every row ever seen in the outgoing table: id|channel|created_ms|subject|body
    made = {}
    for line in open(outgoing_log, encoding="utf-8", errors="replace"):
        parts = line.rstrip("\n").split("\x1f")
        if len(parts) >= 5:
            # the poll writes a body's line ends as "\\n", one row a line
            made.setdefault((parts[1], parts[0]), (int(parts[2]), parts[3], parts[4].replace("\\n", "\n")))
    delivered = {"mail": [], "push": []}
    for line in open(smtp_log, encoding="utf-8"):
        r = json.loads(line)
        delivered["mail"].append((r["id"], r["subject"]))
    for line in open(push_log, encoding="utf-8"):
        r = json.loads(line)
        delivered["push"].append((None, r["title"], r["body"]))
    ok = True
    for channel in ("mail", "push"):
        rows = {k[1]: v for k, v in made.items() if k[0] == channel}
        by_text = {}
        for key, (created, subject, body) in rows.items():
            by_text.setdefault((subject, body.replace("\r\n", "\n").strip()), key)
        got = delivered[channel]
        ids = []
        unmatched = 0
        for d in got:
            if channel == "mail":
                key = d[0] if d[0] in rows else None
            else:
                key = by_text.get((d[1], d[2].replace("\r\n", "\n").strip()))
            if key is None:
                unmatched += 1
            else:
                ids.append(key)
        dupes = len(ids) - len(set(ids))
        never = [k for k in rows if k not in set(ids)]
        order = [rows[k][0] for k in ids]
        out_of_order = sum(1 for a, b in zip(order, order[1:]) if b < a)
        print(f"{channel}: {len(rows)} messages seen waiting in the outgoing table, {len(got)} delivered "
              f"({len(set(ids))} of the seen ones, {unmatched} not seen waiting), {dupes} delivered more than once, "
              f"{len(never)} seen but not delivered, {out_of_order} delivered out of order")
        for k in never:
            print(f"  not delivered: {channel} {k} {rows[k][1]!r}")
        if dupes or never or out_of_order:
            ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    command = sys.argv[1]
    if command in ("smtp", "push"):
        serve(command, *sys.argv[2:5])
    elif command == "flood":
        flood(*sys.argv[2:6])
    elif command == "report":
        sys.exit(report(*sys.argv[2:5]))
