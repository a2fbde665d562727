#!/usr/bin/python3
"""The alert rules and the Grafana dashboard of packaging/monitoring, checked three ways:

  rules RULES TESTS        promtool checks the rule file and runs its unit tests
  dashboard DASHBOARD      the dashboard's JSON: variables, panels, data source, filters
  prometheus RULES DASHBOARD
                           a real Prometheus on loopback loads the rules and scrapes two
                           services (one line, and two named lines); every variable and every
                           panel's query of the dashboard, as Grafana would send it, answers

Exit 0 passed, 1 failed, 77 skipped (a missing tool on a desk; under CI=true it fails).
"""

import http.server
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

SKIPPED = 77


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def require_tool(name):
    """The tool's path; a missing one skips the test, except under CI where it fails."""
    path = shutil.which(name)
    if path:
        return path
    message = f"{name} is missing (scripts/install-deps.sh installs prometheus)"
    if os.environ.get("CI") == "true":
        raise Failure(message)
    print(f"skipped: {message}")
    sys.exit(SKIPPED)


# --- the dashboard as Grafana reads it -------------------------------------------------------

GRAFANA_VARIABLES = {"__rate_interval", "__interval", "__range"}
REFERENCE = re.compile(r"\$\{?(\w+)\}?")
CO2_SELECTOR = re.compile(r"\bco2_\w+\{([^}]*)\}")


def load_dashboard(path):
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def variables(dashboard):
    return {v["name"]: v for v in dashboard["templating"]["list"]}


def panels_by_row(dashboard):
    """(row, panel) for every panel that is not a row; row is None above the first row."""
    row = None
    for panel in dashboard["panels"]:
        if panel["type"] == "row":
            row = panel
            continue
        yield row, panel


def queries(dashboard):
    """(row, panel, expression) of every panel's target."""
    for row, panel in panels_by_row(dashboard):
        for target in panel.get("targets", []):
            yield row, panel, target["expr"]


def substitute(text, values):
    return REFERENCE.sub(lambda m: values.get(m.group(1), m.group(0)), text)


OUR_SOURCE = {"type": "prometheus", "uid": "${datasource}"}


def check_dashboard(path):
    dashboard = load_dashboard(path)
    check(36 <= dashboard.get("schemaVersion", 0) <= 39,
          f"schemaVersion {dashboard.get('schemaVersion')}: not one of Grafana 9 to 11")
    check(dashboard.get("id") is None, "a fixed id clashes with the dashboards of the Grafana it goes to")
    check(dashboard.get("uid") and dashboard.get("title"), "no uid or title")
    declared = variables(dashboard)
    check_variables(declared)
    check_layout(dashboard["panels"])
    check_queries(dashboard, declared)
    check_contents(dashboard)
    print(f"{path}: {len(dashboard['panels'])} panels, variables {', '.join(declared)}")


def check_variables(declared):
    source = declared.get("datasource", {})
    check(source.get("type") == "datasource" and source.get("query") == "prometheus",
          "no Prometheus data source variable named datasource")
    for name in ("job", "instance", "line", "port", "address"):
        check(name in declared, f"no variable {name}")
        check(declared[name]["type"] == "query" and declared[name]["datasource"] == OUR_SOURCE,
              f"variable {name} does not ask the chosen data source")
    # All must match the series without a line label too: a service of one line has none.
    for name in ("instance", "line", "port", "address"):
        check(declared[name].get("includeAll") and declared[name].get("allValue") == ".*",
              f"variable {name}: All is not .*")


def check_layout(panels):
    ids = [panel["id"] for panel in panels]
    check(len(ids) == len(set(ids)), f"panel ids repeat: {ids}")
    for panel in panels:
        place = panel["gridPos"]
        check(place["x"] >= 0 and place["w"] > 0 and place["x"] + place["w"] <= 24 and place["h"] > 0,
              f"panel {panel['title']!r} is outside the grid: {place}")


def check_queries(dashboard, declared):
    """Each query asks the chosen data source, with the variables chosen at the top."""
    for row, panel, expr in queries(dashboard):
        where = f"panel {panel['title']!r}: {expr}"
        check(panel["datasource"] == OUR_SOURCE, f"panel {panel['title']!r} has a data source of its own")
        check(all(t["datasource"] == OUR_SOURCE for t in panel["targets"]),
              f"panel {panel['title']!r} has a query with a data source of its own")
        for name in REFERENCE.findall(expr):
            check(name in declared or name in GRAFANA_VARIABLES, f"{where}: ${name} is no variable")
        repeat = row.get("repeat") if row else None
        for matchers in CO2_SELECTOR.findall(expr):
            for needed in ('job="$job"', 'instance=~"$instance"', 'line=~"$line"'):
                check(needed in matchers, f"{where}: no {needed}")
            check(re.search(r'port=~?"\$port"', matchers), f"{where}: not filtered by port")
            if repeat:
                check(f'{repeat}="${repeat}"' in matchers, f"{where}: not its row's {repeat}")


def check_contents(dashboard):
    """A CO2 row per port, a health row per sensor, the sweeps in the overview."""
    rows = {p["repeat"] for p in dashboard["panels"] if p["type"] == "row" and p.get("repeat")}
    check(rows == {"port", "address"}, f"rows repeat by {sorted(rows)}, not by port and address")

    def exprs_under(repeat):
        return " ".join(expr for row, _, expr in queries(dashboard) if (row or {}).get("repeat") == repeat)

    check("co2_ppm{" in exprs_under("port"), "no CO2 panel per line")
    for metric in ("co2_sensor_up{", "co2_requests_total{", "co2_last_reading_timestamp_seconds{"):
        check(metric in exprs_under("address"), f"the sensor's health shows no {metric[:-1]}")
    check(re.search(r"by \([^)]*result", exprs_under("address")), "requests not told apart by result")
    overview = exprs_under(None)
    check("co2_sweep_duration_seconds{" in overview and "$poll_interval" in overview,
          "no sweep duration against the interval")


# --- the rules with promtool -----------------------------------------------------------------

def check_rules(rules, tests):
    promtool = require_tool("promtool")
    for command in ([promtool, "check", "rules", "--lint=all", "--lint-fatal", rules],
                    [promtool, "test", "rules", tests]):
        done = subprocess.run(command, capture_output=True, text=True, check=False)
        print(done.stdout + done.stderr)
        check(done.returncode == 0, f"{' '.join(command[1:3])} failed")


# --- both on a real Prometheus ---------------------------------------------------------------

# What the service exposes: one line without a name (its labels are those of every version),
# and one process with two named lines. Sensor 2 of COM1 is offline, so it has no co2_ppm.
SERVICE_ONE_LINE = """\
# TYPE co2_ppm gauge
co2_ppm{port="COM1",address="1"} 612
# TYPE co2_sensor_up gauge
co2_sensor_up{port="COM1",address="1"} 1
co2_sensor_up{port="COM1",address="2"} 0
# TYPE co2_requests_total counter
co2_requests_total{port="COM1",address="1",result="good"} 40
co2_requests_total{port="COM1",address="1",result="no_reply"} 1
co2_requests_total{port="COM1",address="2",result="good"} 3
co2_requests_total{port="COM1",address="2",result="no_reply"} 38
# TYPE co2_last_reading_timestamp_seconds gauge
co2_last_reading_timestamp_seconds{port="COM1",address="1"} {now}
co2_last_reading_timestamp_seconds{port="COM1",address="2"} {old}
# TYPE co2_sweep_duration_seconds gauge
co2_sweep_duration_seconds{port="COM1"} 1.25
# TYPE co2_sweep_overrun_total counter
co2_sweep_overrun_total{port="COM1"} 0
# TYPE co2_build_info gauge
co2_build_info{version="1.1.0"} 1
"""
SERVICE_TWO_LINES = """\
# TYPE co2_ppm gauge
co2_ppm{line="hall",port="/dev/ttyUSB0",address="1"} 700
co2_ppm{line="hall",port="/dev/ttyUSB0",address="2"} 1100
co2_ppm{line="lab",port="/dev/ttyUSB1",address="5"} 450
# TYPE co2_sensor_up gauge
co2_sensor_up{line="hall",port="/dev/ttyUSB0",address="1"} 1
co2_sensor_up{line="hall",port="/dev/ttyUSB0",address="2"} 1
co2_sensor_up{line="lab",port="/dev/ttyUSB1",address="5"} 1
# TYPE co2_requests_total counter
co2_requests_total{line="hall",port="/dev/ttyUSB0",address="1",result="good"} 50
co2_requests_total{line="hall",port="/dev/ttyUSB0",address="2",result="good"} 50
co2_requests_total{line="lab",port="/dev/ttyUSB1",address="5",result="good"} 50
co2_requests_total{line="lab",port="/dev/ttyUSB1",address="5",result="implausible"} 2
# TYPE co2_last_reading_timestamp_seconds gauge
co2_last_reading_timestamp_seconds{line="hall",port="/dev/ttyUSB0",address="1"} {now}
co2_last_reading_timestamp_seconds{line="hall",port="/dev/ttyUSB0",address="2"} {now}
co2_last_reading_timestamp_seconds{line="lab",port="/dev/ttyUSB1",address="5"} {now}
# TYPE co2_sweep_duration_seconds gauge
co2_sweep_duration_seconds{line="hall",port="/dev/ttyUSB0"} 0.5
co2_sweep_duration_seconds{line="lab",port="/dev/ttyUSB1"} 0.25
# TYPE co2_sweep_overrun_total counter
co2_sweep_overrun_total{line="hall",port="/dev/ttyUSB0"} 0
co2_sweep_overrun_total{line="lab",port="/dev/ttyUSB1"} 0
# TYPE co2_build_info gauge
co2_build_info{version="1.1.0"} 1
"""


def serve_metrics(text):
    """A /metrics endpoint on loopback in a thread of its own; returns the server."""

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):  # noqa: N802 (the name http.server calls)
            now = time.time()
            body = text.replace("{now}", f"{now - 5:.3f}").replace("{old}", f"{now - 3600:.3f}").encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/plain; version=0.0.4")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Prometheus:
    def __init__(self, binary, rules, targets, folder):
        self.port = free_port()
        config = os.path.join(folder, "prometheus.yml")
        with open(config, "w", encoding="utf-8") as file:
            file.write("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                       f"rule_files:\n  - {os.path.abspath(rules)}\n"
                       "scrape_configs:\n  - job_name: co2\n    static_configs:\n"
                       f"      - targets: {json.dumps(targets)}\n")
        self.log = open(os.path.join(folder, "prometheus.log"), "w", encoding="utf-8")
        self.process = subprocess.Popen(
            [binary, f"--config.file={config}", f"--storage.tsdb.path={folder}/tsdb",
             f"--web.listen-address=127.0.0.1:{self.port}"],
            stdout=self.log, stderr=subprocess.STDOUT)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.log.close()

    def get(self, path, **query):
        url = f"http://127.0.0.1:{self.port}{path}"
        if query:
            url += "?" + urllib.parse.urlencode(query, doseq=True)
        try:
            with urllib.request.urlopen(url, timeout=10) as reply:
                return json.load(reply)
        except urllib.error.HTTPError as error:  # a refused query: its reason is in the body
            try:
                return json.load(error)
            except ValueError:  # not ready yet: a plain text answer
                raise Failure(f"{path}: HTTP {error.code}") from None

    def query(self, expr):
        answer = self.get("/api/v1/query", query=expr)
        check(answer.get("status") == "success", f"{expr}: {answer.get('error')}")
        return answer["data"]["result"]

    def label_values(self, definition):
        """What Grafana's label_values(SELECTOR, LABEL) lists."""
        found = re.fullmatch(r"label_values\((.*), (\w+)\)", definition)
        check(found, f"not a label_values() query: {definition}")
        answer = self.get(f"/api/v1/label/{found.group(2)}/values", **{"match[]": found.group(1)})
        check(answer.get("status") == "success", f"{definition}: {answer.get('error')}")
        return sorted(answer["data"])

    def wait_for(self, what, condition, seconds=60):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            check(self.process.poll() is None, f"prometheus ended; see {self.log.name}")
            try:
                if condition():
                    return
            except (OSError, Failure):
                pass
            time.sleep(0.2)
        raise Failure(f"prometheus: {what} within {seconds} s; see {self.log.name}")


def check_on_prometheus(rules, dashboard_path):
    binary = require_tool("prometheus")
    dashboard = load_dashboard(dashboard_path)
    declared = variables(dashboard)
    services = [serve_metrics(SERVICE_ONE_LINE), serve_metrics(SERVICE_TWO_LINES)]
    targets = [f"127.0.0.1:{s.server_address[1]}" for s in services]
    with tempfile.TemporaryDirectory() as folder:
        prometheus = Prometheus(binary, rules, targets, folder)
        try:
            # Three scrapes of each, so that a rate has samples to work on.
            prometheus.wait_for("both services scraped three times", lambda: len(prometheus.query(
                'count_over_time(up{job="co2"}[1m]) >= 3 and up{job="co2"} == 1')) == 2)

            def rules_evaluated():
                group = prometheus.get("/api/v1/rules")["data"]["groups"]
                return group and all(r.get("lastEvaluation", "").startswith("2") for r in group[0]["rules"])
            prometheus.wait_for("every rule evaluated", rules_evaluated)
            groups = prometheus.get("/api/v1/rules")["data"]["groups"]
            check([g["name"] for g in groups] == ["co2"], f"rule groups {[g['name'] for g in groups]}")
            for rule in groups[0]["rules"]:
                check(rule["health"] == "ok", f"rule {rule['name']}: {rule.get('lastError')}")
            print(f"{len(groups[0]['rules'])} rules loaded and evaluated without error")
            check_variables_and_panels(prometheus, dashboard, declared, targets)
        finally:
            prometheus.stop()
            for service in services:
                service.shutdown()


def check_variables_and_panels(prometheus, dashboard, declared, targets):
    # The variables as Grafana fills them with All chosen, each from the ones before it.
    chosen = {"job": "co2", "instance": ".*", "line": ".*", "port": ".*", "address": ".*",
              "poll_interval": declared["poll_interval"]["query"], "__rate_interval": "1m"}
    expected = {"job": ["co2"], "instance": sorted(targets), "line": ["hall", "lab"],
                "port": ["/dev/ttyUSB0", "/dev/ttyUSB1", "COM1"], "address": ["1", "2", "5"]}
    listed = {}
    for name, values in expected.items():
        listed[name] = prometheus.label_values(substitute(declared[name]["definition"], chosen))
        check(listed[name] == values, f"variable {name} lists {listed[name]}, not {values}")
    # A line chosen narrows the ports to its own.
    one_line = dict(chosen, line="lab")
    ports = prometheus.label_values(substitute(declared["port"]["definition"], one_line))
    check(ports == ["/dev/ttyUSB1"], f"line lab lists the ports {ports}")

    # Every query answers, in every copy of its row as Grafana repeats it.
    answers = {}
    for row, panel, expr in queries(dashboard):
        repeat = row.get("repeat") if row else None
        for value in listed[repeat] if repeat else [None]:
            values = dict(chosen, **({repeat: value} if repeat else {}))
            result = prometheus.query(substitute(expr, values))
            check(result, f"panel {panel['title']!r} ({repeat} {value}): no data for {expr}")
            answers[(panel["title"], expr, value)] = result

    def answer(title_part, value=None, expr_part=""):
        found = [r for (title, expr, v), r in answers.items()
                 if title_part in title and v == value and expr_part in expr]
        check(len(found) == 1, f"{len(found)} queries of a panel named {title_part!r}")
        return found[0]

    # What a few panels show of the two services.
    ppm = {s["metric"]["address"]: s["value"][1] for s in answer("CO2", "/dev/ttyUSB0", "co2_ppm")}
    check(ppm == {"1": "700", "2": "1100"}, f"line hall's CO2 panel shows {ppm}")
    ppm = {s["metric"]["address"] for s in answer("CO2", "COM1", "co2_ppm")}
    check(ppm == {"1"}, f"COM1's CO2 panel shows the sensors {ppm} (2 is offline)")
    levels = {s["metric"]["severity"]: s["value"][1] for s in answer("CO2", "COM1", "co2:alert_threshold_ppm")}
    check(levels == {"warning": "1000", "critical": "1400"}, f"the alert levels drawn are {levels}")
    online = [s["value"][1] for s in answer("Sensors online", None, "sum(")]
    check(online == ["4"], f"sensors online: {online}, not 4 of 5")
    sweeps = answer("Sweep duration", None, "co2_sweep_duration_seconds")
    check(len(sweeps) == 3, f"sweep duration of {len(sweeps)} lines, not 3")
    results = {(s["metric"]["port"], s["metric"]["result"]) for s in answer("Requests by result", "5")}
    check(results == {("/dev/ttyUSB1", "good"), ("/dev/ttyUSB1", "implausible")},
          f"sensor 5's requests by result: {results}")
    ages = {s["metric"]["port"]: float(s["value"][1]) for s in answer("Since the last good reading", "2")}
    check(set(ages) == {"COM1", "/dev/ttyUSB0"} and ages["COM1"] > 3000 > ages["/dev/ttyUSB0"],
          f"sensor 2's time since its last good reading: {ages}")
    print(f"{len(listed)} variables and {len(answers)} panel queries answer on Prometheus")


def main(argv):
    commands = {"rules": (check_rules, 2), "dashboard": (check_dashboard, 1),
                "prometheus": (check_on_prometheus, 2)}
    if len(argv) < 2 or argv[1] not in commands or len(argv) - 2 != commands[argv[1]][1]:
        print(__doc__)
        return 2
    function, _ = commands[argv[1]]
    try:
        function(*argv[2:])
    except Failure as failure:
        print(f"FAILED: {failure}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
