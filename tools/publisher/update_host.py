"""The update host built into an updater exe, and whether it is the one a release is served from."""

import ipaddress
import re
import urllib.parse

from .errors import Refusal

# The host is a NUL-ended UTF-16 string of scheme and authority alone; the exe's other links have a path.
BUILT_IN_HOST = re.compile(rb"h\0t\0t\0p\0(?:s\0)?:\0/\0/\0(?:[A-Za-z0-9.\-:]\0){1,300}?\0\0")


def origin(url):
    """scheme://host[:port] of a URL, lowercase, the default port left out."""
    parts = urllib.parse.urlsplit(url)
    scheme, host = parts.scheme.lower(), (parts.hostname or "").lower()
    try:
        port = parts.port
    except ValueError:
        port = None
    if port in (None, {"http": 80, "https": 443}.get(scheme)):
        return "%s://%s" % (scheme, host)
    return "%s://%s:%d" % (scheme, host, port)


def is_loopback(url):
    host = (urllib.parse.urlsplit(url).hostname or "").lower()
    if host == "localhost" or host.endswith(".localhost"):
        return True
    try:
        return ipaddress.ip_address(host).is_loopback
    except ValueError:
        return False


def built_in_hosts(exe):
    found = {m.group(0)[:-2].decode("utf-16-le") for m in BUILT_IN_HOST.finditer(exe)}
    return sorted(h for h in found if not urllib.parse.urlsplit(h).path)


def refuse_foreign_host(exe, update_host, base_url):
    """Refusal for an exe whose self-update would go to another host than `update_host`, or to loopback
    when the release is served from a public host: every start would fail to update itself."""
    hosts = built_in_hosts(exe)
    if len(hosts) != 1:
        raise Refusal("cannot find the update host built into the exe (%s); publish an updater built by this "
                      "project with -DVINDORAN_UPDATE_HOST" % ("found " + ", ".join(hosts) if hosts else "none found"))
    host = hosts[0]
    if is_loopback(host) and not is_loopback(base_url):
        raise Refusal("the exe is built for the update host %s, a test build on this machine's loopback; players "
                      "would fail to update it on every start. Build it with -DVINDORAN_UPDATE_HOST=%s"
                      % (host, origin(update_host)))
    if origin(host) != origin(update_host):
        raise Refusal("the exe is built for the update host %s, not %s: its self-update would look for itself "
                      "elsewhere on every start. Build it with -DVINDORAN_UPDATE_HOST=%s, or name its host "
                      "with --update-host" % (host, origin(update_host), origin(update_host)))
