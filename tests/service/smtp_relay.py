"""A real SMTP server for the tests (Debian's aiosmtpd), on a loopback port.

    smtp_relay.py PORT MAILDIR REFUSALS [CERTIFICATE KEY]

Listens on 127.0.0.1:PORT (0: a free port) and prints the port on a line of its own once it
listens. Every message it accepts goes into MAILDIR as one file, with the envelope's recipients
in an X-Envelope-To header above the message as received; SMTPUTF8 is offered, as a relay for
addresses with accents must. The first REFUSALS messages are
refused at the end of DATA with 451, as a relay that cannot take mail for now does. Stops
when its standard input closes, so it never outlives the test that started it. With a
certificate and its key (PEM) it offers STARTTLS and takes no mail without it.
"""

import asyncio
import mailbox
import socket
import ssl
import sys

from aiosmtpd.smtp import SMTP


class Handler:
    def __init__(self, maildir, refusals):
        self.box = mailbox.Maildir(maildir, create=True)
        self.refusals = refusals

    async def handle_DATA(self, server, session, envelope):
        if self.refusals > 0:
            self.refusals -= 1
            return "451 4.3.0 Not now, try again later"
        head = "X-Envelope-To: " + ", ".join(envelope.rcpt_tos) + "\r\n"
        self.box.add(head.encode("utf-8") + envelope.original_content)
        return "250 2.0.0 Accepted"


async def main():
    port, maildir, refusals = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", port))
    handler = Handler(maildir, refusals)
    options = {"enable_SMTPUTF8": True}
    if len(sys.argv) > 5:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(sys.argv[4], sys.argv[5])
        options.update(tls_context=context, require_starttls=True)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(handler, **options), sock=sock)
    print(sock.getsockname()[1], flush=True)
    # The test's end closes the pipe; that ends the server.
    await loop.run_in_executor(None, sys.stdin.read)
    server.close()


asyncio.run(main())
