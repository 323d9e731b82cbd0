"""A real Prometheus scrapes statwell under lighttpd over HTTPS with
basic_auth, through the shipped docs/examples/prometheus/statwell.yml with
its targets replaced: two sample proxies and a port where nothing listens.
After its scrapes, Prometheus's HTTP API holds statwell_up 1, 1 and 0, a
number of the sample counters report as the report file has it, labelled
by its row and column, and a protected report scraped with a wrong
password as statwell_error{cause="refused"}. promtool accepts the shipped
configuration and rules."""

import contextlib
import copy
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from support import web  # noqa: E402

EXAMPLES = os.path.join(web.SOURCE_DIR, "docs", "examples", "prometheus")
PROMETHEUS = shutil.which("prometheus")
PROMTOOL = shutil.which("promtool")


def load_yaml(path):
    import yaml  # Debian's python3-yaml
    with open(path) as text:
        return yaml.safe_load(text)


@unittest.skipUnless(PROMETHEUS and PROMTOOL, "Debian's prometheus package is not installed")
class RealPrometheus(unittest.TestCase):
    def test_shipped_files_pass_promtool(self):
        for command, name in (("config", "statwell.yml"), ("rules", "statwell-rules.yml")):
            with self.subTest(name):
                checked = subprocess.run([PROMTOOL, "check", command, os.path.join(EXAMPLES, name)],
                                         capture_output=True, text=True)
                self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_scrapes_through_the_shipped_configuration(self):
        with contextlib.ExitStack() as stack:
            folder = tempfile.mkdtemp(prefix="statwell-prometheus-")
            stack.callback(shutil.rmtree, folder, True)
            second = web.SampleProxy(web.BUILD_DIR)
            stack.callback(second.stop)
            closed = web.free_port()
            site = web.Site(web.BUILD_DIR, proxy_ports=[second.port, closed], tls=True)
            stack.callback(site.close)
            targets = ["127.0.0.1:%d" % port for port in (site.proxy.port, second.port, closed)]
            config = self.configuration(folder, site, targets)
            port = web.free_port()
            log = open(os.path.join(folder, "prometheus.log"), "wb")
            stack.callback(log.close)
            process = subprocess.Popen([PROMETHEUS, "--config.file=" + config,
                                        "--storage.tsdb.path=" + os.path.join(folder, "data"),
                                        "--web.listen-address=127.0.0.1:%d" % port],
                                       stdin=subprocess.DEVNULL, stdout=log, stderr=log)
            stack.callback(web.stop_process, process)

            def query(expression):
                url = "http://127.0.0.1:%d/api/v1/query?%s" % (port, urllib.parse.urlencode({"query": expression}))
                with urllib.request.urlopen(url, timeout=5) as answer:
                    return json.load(answer)["data"]["result"]

            # Two scrape intervals and more: until every series is in.
            deadline = time.monotonic() + 60
            up = {}
            while time.monotonic() < deadline:
                try:
                    up = {r["metric"]["instance"]: r["value"][1] for r in query('statwell_up{job="statwell"}')}
                    refused = query('statwell_error{job="statwell_refused"}')
                    counted = query('statwell_report_value{job="statwell_counters",instance="%s"}' % targets[0])
                    if len(up) == 3 and refused and counted:
                        break
                except OSError:
                    pass
                time.sleep(0.5)
            with open(os.path.join(folder, "prometheus.log"), errors="replace") as text:
                self.assertEqual(len(up), 3, "Prometheus did not scrape every target:\n" + text.read()[-3000:])
            self.assertEqual(up, {targets[0]: "1", targets[1]: "1", targets[2]: "0"})
            self.assertEqual(query('statwell_error{instance="%s"}' % targets[2])[0]["metric"]["cause"], "connect")
            https = query('statwell_report_value{job="statwell_counters",instance="%s",row="https",'
                          'column="Kilobytes in"}' % targets[0])
            self.assertEqual(len(https), 1)
            self.assertEqual(https[0]["value"][1], self.report_number("counters.txt", "https", 3))
            self.assertEqual(https[0]["metric"]["table"], "Traffic by protocol, last 60 minutes")
            refused = query('statwell_error{job="statwell_refused",instance="%s"}' % targets[0])
            self.assertEqual(refused[0]["metric"]["cause"], "refused")
            # No log of the web server's holds the password.
            self.assertNotIn(web.PASSWORD, site.server.stop())

    def report_number(self, name, row, cell):
        with open(os.path.join(web.SOURCE_DIR, "samples", "reports", name)) as report:
            for line in report:
                cells = line.rstrip("\n").split("\t")
                if cells[0] == row:
                    return cells[cell]
        raise AssertionError("no row " + row)

    def configuration(self, folder, site, targets):
        """The shipped configuration with the test's targets, statwell's
        address and path, its certificate and the password files; a job for
        the counters report and one that sends a wrong password, copies of
        the shipped job."""
        config = load_yaml(os.path.join(EXAMPLES, "statwell.yml"))
        config["global"] = {"scrape_interval": "1s", "evaluation_interval": "1s"}
        config["rule_files"] = [os.path.join(EXAMPLES, "statwell-rules.yml")]
        job = config["scrape_configs"][0]
        job["scrape_timeout"] = "1s"  # a scrape that times out is tried again a second later
        job["metrics_path"] = site.cgi_path
        job["static_configs"] = [{"targets": targets}]
        job["tls_config"] = {"ca_file": site.certificate}
        job["relabel_configs"][-1]["replacement"] = "127.0.0.1:%d" % site.server.tls_port
        passwords = {}
        for name, password in (("right", web.PASSWORD), ("wrong", "not the password")):
            passwords[name] = os.path.join(folder, name + ".password")
            with open(passwords[name], "w") as out:
                out.write(password)
        job["basic_auth"] = {"username": web.MANAGER, "password_file": passwords["right"]}
        counters = copy.deepcopy(job)
        counters["job_name"] = "statwell_counters"
        counters["params"]["operation"] = ["counters"]
        refused = copy.deepcopy(job)
        refused["job_name"] = "statwell_refused"
        refused["params"]["operation"] = ["clients"]
        refused["static_configs"] = [{"targets": targets[:1]}]
        refused["basic_auth"]["password_file"] = passwords["wrong"]
        config["scrape_configs"] = [job, counters, refused]
        path = os.path.join(folder, "prometheus.yml")
        with open(path, "w") as out:
            json.dump(config, out)  # JSON is YAML
        return path


if __name__ == "__main__":
    web.main()
