#!/usr/bin/python3
"""An HTTP server that misbehaves on purpose, for what a real one will not do.

    hostile_http.py --address A --port N

The first piece of the request path names what the server does (GET /drip-header/VERSION.htm drips):

    silent          reads the request and never answers
    silent-body     a header with "Content-Length: 1000", 100 bytes of it, then nothing more
    drop-body       a header with "Content-Length: 100000", 1000 bytes of it, then a reset connection
    garbage         bytes that are no HTTP at all (binary noise, lines without a status), left open
    long-line       a status line, then one header line of 10 MiB, then the rest of a small answer
    endless-header  a status line, then header lines without end
    endless-body    a header without Content-Length, then a document without end
    huge-length     a header announcing a document of 1 GiB, then its first bytes, left open
    drip-header     a whole small answer, one byte a second
    drip-body       a header at once, then its document one byte a second
    steady-body     no fault: a document of 32 KiB in four pieces of 8 KiB, 0.8 s apart
    anything else   404

Whatever sends without end stops after ENDLESS_SECONDS or ENDLESS_BYTES, or when the client leaves.
SIGTERM stops the server.
"""
import argparse
import asyncio
import signal
import socket
import struct

ENDLESS_SECONDS = 60
ENDLESS_BYTES = 256 << 20
MAX_REQUEST_LINES = 100
OK_HEADER = b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n"


async def send(writer, data):
    writer.write(data)
    await writer.drain()


async def endless(writer, chunk):
    loop = asyncio.get_running_loop()
    end = loop.time() + ENDLESS_SECONDS
    sent = 0
    while sent < ENDLESS_BYTES and loop.time() < end:
        await send(writer, chunk)
        sent += len(chunk)


async def drip(writer, data):
    loop = asyncio.get_running_loop()
    end = loop.time() + ENDLESS_SECONDS
    for i in range(len(data)):
        if loop.time() > end:
            return
        await send(writer, data[i:i + 1])
        await asyncio.sleep(1)


async def linger(reader):
    # Keeps the connection open, reading whatever comes, until the client leaves (or time is up).
    try:
        await asyncio.wait_for(reader.read(), ENDLESS_SECONDS)
    except asyncio.TimeoutError:
        pass


def reset(writer):
    # A zero linger turns the close into a reset: the connection breaks rather than ends.
    sock = writer.get_extra_info("socket")
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    writer.transport.abort()


async def answer(behaviour, reader, writer):
    if behaviour == "silent":
        await linger(reader)
    elif behaviour == "silent-body":
        await send(writer, OK_HEADER + b"Content-Length: 1000\r\n\r\n" + b"s" * 100)
        await linger(reader)
    elif behaviour == "drop-body":
        await send(writer, OK_HEADER + b"Content-Length: 100000\r\n\r\n" + b"d" * 1000)
        await asyncio.sleep(0.2)
        reset(writer)
    elif behaviour == "garbage":
        await send(writer, bytes(range(256)) + b"\r\nGarbage without any status\r\n\x00\x01\xff\xfe\r\n\r\n")
        await linger(reader)
    elif behaviour == "long-line":
        await send(writer, OK_HEADER + b"X-Long: ")
        chunk = b"x" * 65536
        for _ in range((10 << 20) // len(chunk)):
            await send(writer, chunk)
        await send(writer, b"\r\n\r\nshort document\r\n")
    elif behaviour == "endless-header":
        await send(writer, OK_HEADER)
        await endless(writer, b"".join(b"X-Endless-%06d: more header\r\n" % i for i in range(1000)))
    elif behaviour == "endless-body":
        await send(writer, OK_HEADER + b"\r\n")
        await endless(writer, b"Mobrelle V 9.9.9.99\r\n" * 3000)
    elif behaviour == "huge-length":
        await send(writer, OK_HEADER + b"Content-Length: 1073741824\r\n\r\n" + b"h" * 1000)
        await linger(reader)
    elif behaviour == "drip-header":
        await drip(writer, OK_HEADER + b"Content-Length: 20\r\n\r\nMobrelle V 9.9.9.99\n")
    elif behaviour == "drip-body":
        await send(writer, OK_HEADER + b"Content-Length: 1000\r\n\r\n")
        await drip(writer, b"Mobrelle V 9.9.9.99\n" * 50)
    elif behaviour == "steady-body":
        await send(writer, OK_HEADER + b"Content-Length: 32768\r\n\r\n")
        for _ in range(4):
            await asyncio.sleep(0.8)
            await send(writer, b"s" * 8192)
    else:
        await send(writer, b"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n")


async def handle(reader, writer):
    try:
        request = b""
        for _ in range(MAX_REQUEST_LINES):
            line = await asyncio.wait_for(reader.readline(), ENDLESS_SECONDS)
            request = request or line
            if line in (b"\r\n", b"\n", b""):
                break
        words = request.split()
        path = words[1].decode("latin-1") if len(words) > 1 else "/"
        await answer(path.lstrip("/").split("/")[0], reader, writer)
    except (asyncio.IncompleteReadError, asyncio.TimeoutError, ConnectionError):
        pass
    finally:
        writer.close()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    args = parser.parse_args()
    listener = await asyncio.start_server(handle, args.address, args.port, reuse_address=True)
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    async with listener:
        await stop.wait()


if __name__ == "__main__":
    asyncio.run(main())
