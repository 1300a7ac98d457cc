"""Real browsers for the browser build's tests, driven from outside: headless Chromium
through the DevTools protocol, headless Firefox ESR through WebDriver BiDi, both over a
websocket (Debian's python3-websocket). Each browser starts with a fresh profile in a
temporary folder of its own, and close() ends it and removes the folder.

    with launch("chromium") as browser:
        browser.open(url)
        browser.evaluate("document.title")

A browser that cannot start raises BrowserError: a test that needs it fails.
"""
import base64
import functools
import itertools
import json
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

import websocket

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "harness"))

import processes  # noqa: E402
from processes import end_on_terminate  # noqa: E402,F401

# How long the browser may take for what it is asked; generous, for a loaded machine.
PATIENCE = 120


class BrowserError(Exception):
    pass


# What a browser or its page did not do in time is the browser's failure.
wait_for = functools.partial(processes.wait_for, failure=BrowserError)


class Socket:
    """A websocket carrying JSON commands with ids, and the events in between, which a
    thread of its own reads into a queue."""

    def __init__(self, url):
        self.ws = websocket.create_connection(url, timeout=PATIENCE, suppress_origin=True,
                                              enable_multithread=True)
        self.ids = itertools.count(1)
        self.replies = {}
        self.events = queue.Queue()
        self.reply = threading.Condition()
        self.closed = False
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        try:
            while True:
                message = json.loads(self.ws.recv())
                if "id" in message and message.get("type", "success") != "event":
                    with self.reply:
                        self.replies[message["id"]] = message
                        self.reply.notify_all()
                else:
                    self.events.put(message)
        except Exception:
            with self.reply:
                self.closed = True
                self.reply.notify_all()

    def send(self, method, params=None, patience=PATIENCE, **extra):
        number = next(self.ids)
        self.ws.send(json.dumps({"id": number, "method": method, "params": params or {}, **extra}))
        deadline = time.monotonic() + patience
        with self.reply:
            while number not in self.replies:
                if self.closed:
                    raise BrowserError(f"the browser went away during {method}")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise BrowserError(f"no answer to {method}")
                self.reply.wait(left)
            message = self.replies.pop(number)
        if "error" in message:
            raise BrowserError(f"{method}: {message['error']} {message.get('message', '')}")
        return message.get("result", {})

    def close(self):
        try:
            self.ws.close()
        except Exception:
            pass


class Browser:
    """What both browsers do alike: a process with a profile of its own, a page, and the
    page's console."""

    name = "browser"

    def __init__(self, processors=None):
        # The processors the browser may run on (all unless given), as a taskset sets them.
        self.processors = processors
        self.profile = tempfile.mkdtemp(prefix=f"kringelei-{self.name}-")
        self.process = None
        self.socket = None
        self.console = []
        self.errors = []
        self.console_lock = threading.Lock()
        self.on_console = None

    def note_console(self, text, error=False):
        """A line of the page's console; `error`: one the browser counts as an error (an
        uncaught exception, console.error, a resource that failed to load)."""
        with self.console_lock:
            self.console.append(text)
            if error:
                self.errors.append(text)
        if self.on_console:
            self.on_console(text)

    def start_process(self, command, env=None):
        log = open(os.path.join(self.profile, "browser.log"), "wb")
        processors = self.processors

        def prepare():
            if processors:
                os.sched_setaffinity(0, processors)

        # Ends with the test, also when it is killed; its own processes are in its group.
        self.process = processes.spawn(command, prepare=prepare, stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=subprocess.STDOUT, env=env)

    def log(self):
        try:
            with open(os.path.join(self.profile, "browser.log"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    # The names the browser's Web Worker threads go by, as the system lists them.
    worker_thread_names = ()
    # Whether keys sent through the driver activate a focused button as typed keys do.
    keys_activate_buttons = True

    def worker_thread_ticks(self):
        """The threads of the browser's processes that run Web Workers now, each with the
        processor time it has used so far, in clock ticks: read from the system's list of
        the processes' threads."""
        children = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        parent = int(f.read().rsplit(")", 1)[1].split()[1])
                except (OSError, ValueError, IndexError):
                    continue
                children.setdefault(parent, []).append(int(entry))
        ticks = {}
        pending = [self.process.pid]
        while pending:
            pid = pending.pop()
            pending.extend(children.get(pid, []))
            try:
                tasks = os.listdir(f"/proc/{pid}/task")
            except OSError:
                continue
            for task in tasks:
                try:
                    with open(f"/proc/{pid}/task/{task}/comm") as f:
                        name = f.read().strip()
                    if not any(name.startswith(n) for n in self.worker_thread_names):
                        continue
                    with open(f"/proc/{pid}/task/{task}/stat") as f:
                        fields = f.read().rsplit(")", 1)[1].split()
                except (OSError, IndexError):
                    continue
                # utime and stime, the 14th and 15th fields of the line.
                ticks[(pid, task)] = int(fields[11]) + int(fields[12])
        return ticks

    def worker_threads(self):
        """How many threads of the browser's processes run Web Workers now."""
        return len(self.worker_thread_ticks())

    def workers_idle(self, seconds=1.0):
        """Whether no thread of the browser's Web Workers used the processor for `seconds`
        (a tick or two of its own housekeeping aside): a worker left running would."""
        before = self.worker_thread_ticks()
        time.sleep(seconds)
        after = self.worker_thread_ticks()
        return all(used - before.get(thread, 0) <= 2 for thread, used in after.items())

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page (a promise is awaited), through
        JSON."""
        text = self.evaluate_json(f"Promise.resolve({expression}).then(v => JSON.stringify(v === undefined ? null : v))")
        return json.loads(text)

    def wait_for(self, expression, patience=PATIENCE, what=None):
        """Polls a JavaScript expression until it is true; returns its value. A page between
        two documents (reloading itself, say) has none to evaluate in: it is asked again."""
        failed = []

        def value():
            try:
                return self.evaluate(expression)
            except BrowserError as error:
                failed[:] = [error]
                return None

        try:
            return wait_for(value, patience, pause=0.1, what=what or expression)
        except BrowserError as error:
            raise BrowserError(f"{error} (last: {failed[0]})" if failed else str(error))

    def close(self):
        if self.socket:
            try:
                self.quit()
            except Exception:
                pass
            self.socket.close()
        if self.process and self.process.poll() is None:
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        if self.process and self.process.poll() is None:
            # The browser's own processes all belong to its group.
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Chromium(Browser):
    """Headless Chromium over the DevTools protocol, one page."""

    name = "chromium"
    worker_thread_names = ("DedicatedWorker",)

    def __init__(self, flags=(), block_storage=False, processors=None):
        super().__init__(processors)
        if block_storage:
            # What a visitor sets who blocks every site's cookies and data: pages get no
            # storage and no service worker.
            os.makedirs(os.path.join(self.profile, "Default"))
            with open(os.path.join(self.profile, "Default", "Preferences"), "w") as f:
                json.dump({"profile": {"default_content_setting_values": {"cookies": 2}}}, f)
        command = [shutil.which("chromium") or "chromium", "--headless=new",
                   "--remote-debugging-port=0", f"--user-data-dir={self.profile}",
                   "--no-first-run", "--no-default-browser-check",
                   # The network is closed here, and nothing of the browser's own is wanted.
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--disable-quic", "--disable-extensions",
                   "--disable-features=Translate,MediaRouter,OptimizationHints",
                   "--window-size=1280,1024", *flags, "about:blank"]
        if os.geteuid() == 0:
            # Chromium's sandbox refuses to run as root.
            command.insert(1, "--no-sandbox")
        try:
            self.start_process(command)
        except OSError as error:
            raise BrowserError(f"Chromium does not start: {error}")
        port_file = os.path.join(self.profile, "DevToolsActivePort")

        def port():
            if self.process.poll() is not None:
                raise BrowserError(f"Chromium ended at once:\n{self.log()}")
            try:
                with open(port_file) as f:
                    return int(f.readline())
            except (OSError, ValueError):
                return None

        self.port = wait_for(port, what="Chromium's DevTools port")
        target = wait_for(self.page_target, what="Chromium's page")
        self.socket = Socket(target["webSocketDebuggerUrl"])
        self.events = threading.Thread(target=self.read_events, daemon=True)
        self.loaded = threading.Event()
        self.events.start()
        for domain in ("Page", "Runtime", "Log"):
            self.send(f"{domain}.enable")

    def page_target(self):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/list") as answer:
            targets = json.load(answer)
        return next((t for t in targets if t.get("type") == "page"), None)

    def send(self, method, params=None, **extra):
        return self.socket.send(method, params, **extra)

    def read_events(self):
        while True:
            event = self.socket.events.get()
            method = event.get("method")
            params = event.get("params", {})
            if method == "Runtime.consoleAPICalled":
                self.note_console(" ".join(str(a.get("value", a.get("description", "")))
                                           for a in params.get("args", [])),
                                  error=params.get("type") in ("error", "assert"))
            elif method == "Runtime.exceptionThrown":
                details = params.get("exceptionDetails", {})
                self.note_console("page error: " + details.get("exception", {}).get(
                    "description", details.get("text", "")), error=True)
            elif method == "Log.entryAdded":
                entry = params.get("entry", {})
                if entry.get("level") == "error":
                    self.note_console(f"browser: {entry.get('text', '')} {entry.get('url', '')}",
                                      error=True)
            elif method == "Page.loadEventFired":
                self.loaded.set()

    def open(self, url):
        self.loaded.clear()
        self.send("Page.navigate", {"url": url})
        if not self.loaded.wait(PATIENCE):
            raise BrowserError(f"{url} did not load")

    def evaluate_json(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True})
        if "exceptionDetails" in result:
            raise BrowserError(f"{expression}: {result['exceptionDetails']}")
        return result["result"]["value"]

    def click(self, x, y, times=1):
        for _ in range(times):
            for kind in ("mousePressed", "mouseReleased"):
                self.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y,
                                                       "button": "left", "clickCount": 1})

    def press(self, key, shift=False):
        codes = {"Tab": 9, "Enter": 13, " ": 32}
        names = {" ": "Space"}
        text = {"Enter": "\r", " ": "\ue00d"}.get(key)
        base = {"key": key, "code": names.get(key, key),
                "windowsVirtualKeyCode": codes[key], "modifiers": 8 if shift else 0}
        down = dict(base, type="keyDown" if text else "rawKeyDown")
        if text:
            down["text"] = text
        self.send("Input.dispatchKeyEvent", down)
        self.send("Input.dispatchKeyEvent", dict(base, type="keyUp"))

    def reload_bypassing(self):
        """A hard reload (Shift-reload): past the browser's cache and the site's service
        worker."""
        self.loaded.clear()
        self.send("Page.reload", {"ignoreCache": True})
        if not self.loaded.wait(PATIENCE):
            raise BrowserError("the page did not load again")

    def set_viewport(self, width, height):
        self.send("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def set_device_pixel_ratio(self, ratio):
        self.send("Emulation.setDeviceMetricsOverride", {
            "width": 0, "height": 0, "deviceScaleFactor": ratio, "mobile": False})

    def accessibility_tree(self):
        return self.send("Accessibility.getFullAXTree")["nodes"]

    def quit(self):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/version") as answer:
            browser = json.load(answer)["webSocketDebuggerUrl"]
        control = Socket(browser)
        try:
            control.send("Browser.close", patience=10)
        except BrowserError:
            pass
        control.close()


class Firefox(Browser):
    """Headless Firefox ESR through WebDriver BiDi, one browsing context."""

    name = "firefox"
    worker_thread_names = ("DOM Worker",)
    # Firefox ESR 153 delivers the keys of input.performActions to the focused element
    # (keydown, keyup) without the keypress that activates a button.
    keys_activate_buttons = False

    def __init__(self, block_storage=False, processors=None):
        super().__init__(processors)
        # Nothing of the browser's own reaches for the network or asks anything.
        prefs = {
            "browser.shell.checkDefaultBrowser": False,
            "browser.startup.homepage_override.mstone": "ignore",
            "datareporting.policy.dataSubmissionEnabled": False,
            "toolkit.telemetry.reportingpolicy.firstRun": False,
            "app.update.disabledForTesting": True,
            "network.captive-portal-service.enabled": False,
            "network.connectivity-service.enabled": False,
            "extensions.update.enabled": False,
            "browser.safebrowsing.update.enabled": False,
        }
        if block_storage:
            # What a visitor sets who blocks every site's cookies and data.
            prefs["network.cookie.cookieBehavior"] = 2
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for name, value in prefs.items():
                f.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        executable = shutil.which("firefox-esr") or shutil.which("firefox") or "firefox-esr"
        env = dict(os.environ, MOZ_HEADLESS="1", MOZ_HEADLESS_WIDTH="1280",
                   MOZ_HEADLESS_HEIGHT="1024")
        try:
            self.start_process([executable, "--headless", "--no-remote", "--profile",
                                self.profile, "--remote-debugging-port=0", "about:blank"], env)
        except OSError as error:
            raise BrowserError(f"Firefox does not start: {error}")

        def address():
            if self.process.poll() is not None:
                raise BrowserError(f"Firefox ended at once:\n{self.log()}")
            found = re.search(r"WebDriver BiDi listening on (ws://[^\s]+)", self.log())
            return found.group(1) if found else None

        url = wait_for(address, what="Firefox's WebDriver BiDi address")
        self.socket = Socket(url.rstrip("/") + "/session")
        self.send("session.new", {"capabilities": {"alwaysMatch": {"acceptInsecureCerts": True}}})
        self.context = self.send("browsingContext.getTree", {})["contexts"][0]["context"]
        self.send("session.subscribe", {"events": ["log.entryAdded"]})
        self.events = threading.Thread(target=self.read_events, daemon=True)
        self.events.start()

    def send(self, method, params=None):
        return self.socket.send(method, params)

    def read_events(self):
        while True:
            event = self.socket.events.get()
            method = event.get("method")
            params = event.get("params", {})
            if method == "log.entryAdded":
                prefix = "page error: " if params.get("type") == "javascript" else ""
                self.note_console(prefix + str(params.get("text", "")),
                                  error=params.get("level") == "error")

    def open(self, url):
        self.send("browsingContext.navigate", {"context": self.context, "url": url,
                                               "wait": "complete"})

    def evaluate_json(self, expression):
        result = self.send("script.evaluate", {"expression": expression, "awaitPromise": True,
                                               "target": {"context": self.context},
                                               "resultOwnership": "none"})
        if result.get("type") == "exception":
            raise BrowserError(f"{expression}: {result['exceptionDetails']}")
        return result["result"]["value"]

    def actions(self, source, actions):
        self.send("input.performActions", {"context": self.context, "actions": [
            dict(source, actions=actions)]})

    def click(self, x, y, times=1):
        # Clicks in a row go in one sequence of actions: the driver takes its time for each.
        self.actions({"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}},
                     [{"type": "pointerMove", "x": int(x), "y": int(y)}] +
                     [{"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}] *
                     times)

    def press(self, key, shift=False):
        keys = {"Tab": "\ue004", "Enter": "\ue007", " ": "\ue00d"}
        steps = [{"type": "keyDown", "value": keys[key]}, {"type": "pause", "duration": 30},
                 {"type": "keyUp", "value": keys[key]}]
        if shift:
            steps = ([{"type": "keyDown", "value": "\ue008"}] + steps +
                     [{"type": "keyUp", "value": "\ue008"}])
        self.actions({"type": "key", "id": "keyboard"}, steps)

    def reload_bypassing(self):
        """A hard reload (Shift-reload): past the browser's cache and the site's service
        worker. WebDriver BiDi cannot ask it of Firefox ESR 153; the page's own reload can
        (Firefox's forceGet)."""
        self.evaluate("(window.kringeleiBefore = 1, setTimeout(() => location.reload(true), 0), 1)")

        def loaded_again():
            try:
                return self.evaluate("!window.kringeleiBefore && document.readyState == 'complete'")
            except BrowserError:
                return False  # between the two documents

        wait_for(loaded_again, what="the page to load again")

    def set_viewport(self, width, height):
        self.send("browsingContext.setViewport", {"context": self.context,
                                                  "viewport": {"width": width, "height": height}})

    def screenshot(self, path):
        data = self.send("browsingContext.captureScreenshot", {"context": self.context})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def set_device_pixel_ratio(self, ratio):
        self.send("browsingContext.setViewport", {"context": self.context,
                                                  "devicePixelRatio": ratio})

    def quit(self):
        try:
            self.send("browser.close")
        except BrowserError:
            pass


def launch(name, **options):
    """A fresh browser: "chromium" or "firefox"."""
    end_on_terminate()
    if name == "chromium":
        return Chromium(**options)
    if name == "firefox":
        return Firefox(**options)
    raise ValueError(f"no browser {name}")
