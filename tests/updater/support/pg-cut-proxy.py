#!/usr/bin/env python3
"""A TCP proxy in front of the test PostgreSQL that loses the patch mark's reply.

Usage: pg-cut-proxy.py LISTEN_HOST SERVER_HOST PORT MODE

Forwards every connection to SERVER_HOST:PORT. On a connection whose client
sends the patch mark's UPDATE, the server's reply is withheld until its
ReadyForQuery (the server has committed the statement by then), and the
client's side is closed instead: the client sees a lost connection after the
database has the new level. MODE "stay" keeps serving new connections
afterwards; "vanish" stops listening, so that nothing answers on the address.

SSL requests are refused on the proxy's own, so that the statement is seen in
clear. Prints "ready" once listening; ends when its standard input closes.
"""
import socket
import struct
import sys
import threading

PATCH_MARK = b"update dborvade.tb_configuracao_micro set nu_versao_patch"
SSL_REQUEST = struct.pack("!ii", 8, 80877103)
GSS_REQUEST = struct.pack("!ii", 8, 80877104)


def ready_for_query_seen(reply):
    """True once `reply` (whole server messages from the UPDATE on) holds ReadyForQuery."""
    offset = 0
    while offset + 5 <= len(reply):
        kind = reply[offset:offset + 1]
        (length,) = struct.unpack("!i", reply[offset + 1:offset + 5])
        if kind == b"Z" and offset + 1 + length <= len(reply):
            return True
        offset += 1 + length
    return False


def serve(client, server_address, mode, listener):
    server = socket.create_connection(server_address)
    state = {"marked": False, "reply": b""}
    done = threading.Event()

    def close_all():
        for s in (client, server):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()
        done.set()

    def client_to_server():
        first = True
        try:
            while True:
                data = client.recv(65536)
                if not data:
                    break
                # Refuse encryption: the statement must travel in clear.
                while first and data[:8] in (SSL_REQUEST, GSS_REQUEST):
                    client.sendall(b"N")
                    data = data[8:] or client.recv(65536)
                first = False
                if PATCH_MARK in data.lower():
                    state["marked"] = True
                server.sendall(data)
        except OSError:
            pass
        close_all()

    def server_to_client():
        try:
            while True:
                data = server.recv(65536)
                if not data:
                    break
                if not state["marked"]:
                    client.sendall(data)
                    continue
                state["reply"] += data
                if ready_for_query_seen(state["reply"]):
                    # Committed on the server; the client never hears of it.
                    if mode == "vanish":
                        # shutdown() wakes the accepting thread and stops listening.
                        listener.shutdown(socket.SHUT_RDWR)
                        listener.close()
                    break
        except OSError:
            pass
        close_all()

    threading.Thread(target=client_to_server, daemon=True).start()
    threading.Thread(target=server_to_client, daemon=True).start()


def main():
    listen_host, server_host, port, mode = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((listen_host, port))
    listener.listen(8)

    def accept():
        while True:
            try:
                client, _ = listener.accept()
            except OSError:
                return
            serve(client, (server_host, port), mode, listener)

    threading.Thread(target=accept, daemon=True).start()
    print("ready", flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
