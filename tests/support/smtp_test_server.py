# A mail server for the tests, on loopback: aiosmtpd with STARTTLS required
# (or TLS from the start) and one login. Each accepted message is written to
# the mail folder as NNNN.eml, each login tried as PID-NNNN.login; "ready" on
# stdout once it listens.
import argparse
import logging
import os
import signal
import ssl

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

parser = argparse.ArgumentParser()
parser.add_argument("--host", required=True)
parser.add_argument("--port", type=int, required=True)
parser.add_argument("--mode", choices=["starttls", "smtps"], default="starttls")
parser.add_argument("--cert", required=True)
parser.add_argument("--key", required=True)
parser.add_argument("--user", required=True)
parser.add_argument("--password", required=True)
parser.add_argument("--maildir", required=True)
args = parser.parse_args()
logging.disable(logging.WARNING)


class Handler:
    def __init__(self):
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        name = os.path.join(args.maildir, "%04d.eml" % self.count)
        with open(name + ".tmp", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        os.rename(name + ".tmp", name)
        return "250 OK"


logins = 0


def authenticate(server, session, envelope, mechanism, auth_data):
    global logins
    logins += 1
    open(os.path.join(args.maildir, "%d-%04d.login" % (os.getpid(), logins)), "w").close()
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user
          and auth_data.password.decode() == args.password)
    # handled=False: the server itself answers a refusal with 535.
    return AuthResult(success=ok, handled=False)


context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(args.cert, args.key)
common = dict(hostname=args.host, port=args.port, authenticator=authenticate, auth_required=True)
if args.mode == "starttls":
    controller = Controller(Handler(), tls_context=context, require_starttls=True, **common)
else:
    controller = Controller(Handler(), ssl_context=context, auth_require_tls=False, server_hostname=args.host, **common)
controller.start()
print("ready", flush=True)
signal.sigwait([signal.SIGTERM, signal.SIGINT])
controller.stop()
