"""The exporter with Debian's Prometheus: Prometheus on loopback, with a configuration and
storage of its own, scrapes an exporter on simulated boards every second, and its query API
answers with the boards' series and `up`; promtool finds nothing to fault in the exposition,
in the documented rules (and their unit tests) and in the scrape configuration.

Usage: exporterPrometheus.py KQVYRBD DOCS_PROMETHEUS_DIR [SCENARIO ...]   (every scenario without one)
       exporterPrometheus.py --list                                     (the scenarios, one a line)

Each scenario runs in a temporary folder of its own, so that CTest runs each as a test of its
own and one failure hides none of the others."""

import json
import os
import subprocess
import sys
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from exporterProcess import Exporter, run_scenarios  # noqa: E402

QUERY_LIMIT_S = 60


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def promtool(*arguments, stdin=None):
    run = subprocess.run(["promtool", *arguments], input=stdin, capture_output=True, text=True,
                         timeout=60)
    check(run.returncode == 0, f"promtool {' '.join(arguments)}: {run.stdout}{run.stderr}")
    return run.stdout + run.stderr


def listening_port(pid):
    """The port of the TCP socket that process `pid` listens on; None while it has none."""
    sockets = set()
    for descriptor in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{descriptor}")
        except OSError:
            continue  # closed meanwhile
        if target.startswith("socket:["):
            sockets.add(target[len("socket:["):-1])
    with open(f"/proc/{pid}/net/tcp") as table:
        next(table)
        for line in table:
            fields = line.split()
            if fields[3] == "0A" and fields[9] in sockets:  # 0A: LISTEN
                return int(fields[1].split(":")[1], 16)
    return None


def port_of(prometheus, folder):
    """Prometheus listens on a port the kernel chose (a port probed free beforehand may be
    taken by another program's connection before Prometheus binds it)."""
    deadline = time.monotonic() + QUERY_LIMIT_S
    while time.monotonic() < deadline:
        check(prometheus.poll() is None, "Prometheus ended: " +
              open(os.path.join(folder, "prometheus.log")).read())
        port = listening_port(prometheus.pid)
        if port is not None:
            return port
        time.sleep(0.1)
    raise AssertionError("Prometheus did not listen")


def query(port, expression):
    url = f"http://127.0.0.1:{port}/api/v1/query?" + urllib.parse.urlencode({"query": expression})
    with urllib.request.urlopen(url, timeout=5) as answer:
        reply = json.load(answer)
    check(reply["status"] == "success", reply)
    return reply["data"]["result"]


def wait_for(port, expression, wanted):
    deadline = time.monotonic() + QUERY_LIMIT_S
    result = []
    while time.monotonic() < deadline:
        try:
            result = query(port, expression)
            if wanted(result):
                return result
        except OSError:
            pass  # Prometheus is still starting
        time.sleep(0.5)
    raise AssertionError(f"{expression}: {result}")


def start_prometheus(folder, exporter, rules):
    config = os.path.join(folder, "prometheus.yml")
    with open(config, "w") as out:
        out.write(f"""global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files: ["{rules}"]
scrape_configs:
  - job_name: kqvyrbd
    static_configs:
      - targets: ["127.0.0.1:{exporter.port}"]
""")
    log = open(os.path.join(folder, "prometheus.log"), "w")
    return subprocess.Popen(
        ["prometheus", f"--config.file={config}", f"--storage.tsdb.path={folder}/data",
         "--web.listen-address=127.0.0.1:0", "--log.level=warn"],
        cwd=folder, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)


def stop(process):
    process.terminate()
    try:
        process.wait(20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def documented_rules(tool, docs, folder):
    promtool("check", "rules", os.path.join(docs, "kqvyrbd-rules.yml"))
    promtool("test", "rules", os.path.join(docs, "kqvyrbd-rules.test.yml"))


def documented_scrape_configuration(tool, docs, folder):
    promtool("check", "config", os.path.join(docs, "kqvyrbd-scrape.yml"))


def exposition(tool, docs, folder):
    with Exporter(tool, ["--simulate", "2", "exporter"], folder) as exporter:
        promtool("check", "metrics", stdin=exporter.metrics())
        code, _ = exporter.stop()
        check(code == 0, f"the exporter ended with {code}")


def scraped_by_prometheus(tool, docs, folder):
    rules = os.path.join(docs, "kqvyrbd-rules.yml")
    with Exporter(tool, ["--simulate", "2", "exporter"], folder) as exporter:
        prometheus = start_prometheus(folder, exporter, rules)
        try:
            port = port_of(prometheus, folder)
            up = wait_for(port, 'up{job="kqvyrbd"}',
                          lambda r: len(r) == 1 and r[0]["value"][1] == "1")
            temperatures = wait_for(port, "kqvyrbd_temperature_celsius",
                                    lambda r: len(r) == 6)
            info = wait_for(port, "kqvyrbd_board_info", lambda r: len(r) == 2)
            boards = wait_for(port, "kqvyrbd_boards", lambda r: len(r) == 1)
        finally:
            stop(prometheus)
        code, _ = exporter.stop()
        check(code == 0, f"the exporter ended with {code}")
    check(boards[0]["value"][1] == "2", boards)
    check(sorted(s["metric"]["serial"] for s in info) ==
          ["0x4B51560000010001", "0x4B51560000020002"], info)
    for series in temperatures:
        value = float(series["value"][1])
        check(20 < value < 80, series)
    print("up:", json.dumps(up))
    for series in sorted(temperatures, key=lambda s: (s["metric"]["rin"], s["metric"]["channel"])):
        print("kqvyrbd_temperature_celsius{rin=%s,channel=%s} %s" % (
            series["metric"]["rin"], series["metric"]["channel"], series["value"][1]))
    print("kqvyrbd_board_info:", json.dumps([s["metric"] for s in info]))


SCENARIOS = {
    "documented-rules": documented_rules,
    "documented-scrape-configuration": documented_scrape_configuration,
    "exposition": exposition,
    "scraped-by-prometheus": scraped_by_prometheus,
}


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(SCENARIOS))
        return
    tool = os.path.abspath(sys.argv[1])
    docs = os.path.abspath(sys.argv[2])
    run_scenarios(SCENARIOS, sys.argv[3:], lambda scenario, folder: scenario(tool, docs, folder),
                  "exporter with Prometheus")


if __name__ == "__main__":
    main()
