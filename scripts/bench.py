"""Measures quamo running in a pseudo-terminal, beside dialog --inputbox doing the same.

Prints a table: bytes sent to the terminal per typed character and per menu redraw,
CPU used while waiting 10 seconds, time to the first frame, peak resident memory,
the time to write one print job to a file, the time to make one envelope PDF once
the fonts are loaded, and the time from the print key to the envelope printed by a
test printer (ippeveprinter on localhost), as PCL and as PDF. A second table: envelopes
from CSV lists of 1 to 10,000 records (quamo --print) beside glabels-3-batch -i.
"""
import fcntl
import os
import pty
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build")
QUAMO = os.path.join(BUILD, "quamo")
CLK = os.sysconf("SC_CLK_TCK")
WAIT = float(os.environ.get("QUAMO_BENCH_WAIT", "10"))


class Pty:
    def __init__(self, argv, cwd):
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.start = time.monotonic()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.execvpe(argv[0], argv, env)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.output = b""

    def read(self, timeout):
        """Reads what comes within `timeout` seconds; returns the bytes."""
        got = b""
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                break
            r, _, _ = select.select([self.fd], [], [], left)
            if not r:
                break
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            got += chunk
        self.output += got
        return got

    def settle(self, quiet=0.15, limit=5.0):
        """Reads until nothing came for `quiet` seconds."""
        got = b""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            chunk = self.read(quiet)
            if not chunk:
                break
            got += chunk
        return got

    def wait_for(self, needle, limit=15.0):
        end = time.monotonic() + limit
        while needle not in self.output and time.monotonic() < end:
            self.read(0.05)
        if needle not in self.output:
            raise RuntimeError("did not see %r" % needle)
        return time.monotonic() - self.start

    def send(self, data):
        os.write(self.fd, data)

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLK

    def peak_kib(self):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def private_kib(self):
        """Memory of the process's own (anonymous and written) pages, without the shared
        libraries' pages that every process using them shares."""
        with open("/proc/%d/smaps_rollup" % self.pid) as f:
            for line in f:
                if line.startswith("Private_Dirty:"):
                    return int(line.split()[1])
        return 0

    def idle_cpu_percent(self, seconds):
        self.settle()
        before = self.cpu_seconds()
        t0 = time.monotonic()
        self.read(seconds)
        used = self.cpu_seconds() - before
        return 100.0 * used / (time.monotonic() - t0)

    def bytes_per_key(self, key, count=20):
        """The median of the bytes that follow each key: a key that happens to share its
        moment with the clock's once-a-second update does not count that update."""
        self.settle()
        counts = []
        for _ in range(count):
            self.send(key)
            counts.append(len(self.settle(quiet=0.08)))
        return statistics.median(counts)

    def close(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            os.waitpid(self.pid, 0)
        except ChildProcessError:
            pass
        os.close(self.fd)


def first_frame(p, minimum=1000):
    """Seconds from the start until the first `minimum` bytes of screen have come."""
    while len(p.output) < minimum and time.monotonic() - p.start < 10:
        r, _, _ = select.select([p.fd], [], [], 0.5)
        if r:
            try:
                p.output += os.read(p.fd, 65536)
            except OSError:
                break
    return time.monotonic() - p.start


def bench_quamo(work):
    with open(os.path.join(work, "QUAMO.ADD"), "wb") as f:
        f.write(b"Jo Sender\r\n1 Main St\r\n\r\n\r\nPat Receiver\r\n2 Elm St\r\n\r\n"
                b"ANYTOWN ST 12345\r\n")
    p = Pty([QUAMO], work)
    r = {}
    r["first frame (s)"] = first_frame(p)
    p.wait_for(b"Address File=")
    p.settle(quiet=0.6)
    r["bytes per typed character"] = p.bytes_per_key(b"a")
    r["CPU while waiting 10 s (%)"] = p.idle_cpu_percent(WAIT)
    r["CPU editor"] = r["CPU while waiting 10 s (%)"]
    p.settle()
    mark = len(p.output)
    for _ in range(8):
        p.send(b"\x1b[B")
    p.wait_for(b"ENTER YOUR CHOICE")
    p.settle(quiet=0.8)
    # Leaving the editor saves, shows the bar code for half a second, then the
    # envelope and the whole menu are drawn.
    r["bytes for the menu to appear"] = len(p.output) - mark
    r["bytes per menu redraw"] = p.bytes_per_key(b"q", count=10)
    r["CPU menu"] = p.idle_cpu_percent(WAIT)
    r["peak memory (MiB)"] = p.peak_kib() / 1024.0
    r["private memory (MiB)"] = p.private_kib() / 1024.0
    p.send(b"x")
    p.settle()
    p.close()
    return r


def time_to_editor(work, content):
    """Seconds to the editor and peak resident memory (MiB) with `content` as QUAMO.ADD."""
    with open(os.path.join(work, "QUAMO.ADD"), "wb") as f:
        f.write(content)
    p = Pty([QUAMO], work)
    try:
        seconds = p.wait_for(b"Address File=", limit=60)
        return seconds, p.peak_kib() / 1024.0
    finally:
        p.close()


def bench_long_line(work):
    """The start with one address line of 100 MB, beside the start with a short file."""
    short, _ = time_to_editor(work, b"Jo Sender\r\n")
    long_, peak = time_to_editor(work, b"A" * (100 * 1024 * 1024))
    os.remove(os.path.join(work, "QUAMO.ADD"))
    return {"extra time (s)": long_ - short, "peak memory (MiB)": peak}


def bench_dialog(work):
    p = Pty(["dialog", "--inputbox", "Text", "10", "40"], work)
    r = {}
    r["first frame (s)"] = first_frame(p, minimum=200)
    p.settle(quiet=0.3)
    r["bytes per typed character"] = p.bytes_per_key(b"a")
    r["CPU editor"] = p.idle_cpu_percent(WAIT)
    r["peak memory (MiB)"] = p.peak_kib() / 1024.0
    r["private memory (MiB)"] = p.private_kib() / 1024.0
    p.close()
    return r


def print_job_ms():
    exe = os.path.join(BUILD, "print_job_bench")
    out = subprocess.run([exe], capture_output=True, text=True, check=True)
    return float(out.stdout.strip())


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def bench_printer(work, rounds=5):
    """Milliseconds from the Enter in the ready box to the document printed by a real IPP
    printer on localhost (median of `rounds`), for the PCL job and for the PDF."""
    if not (shutil.which("ippeveprinter") and shutil.which("dbus-daemon")):
        return None, None
    spool = os.path.join(work, "printer")
    printed = os.path.join(spool, "printed")
    os.makedirs(os.path.join(spool, "spool"))
    os.makedirs(os.path.join(spool, "home"))
    os.makedirs(printed)
    command = os.path.join(spool, "print.sh")
    with open(command, "w") as f:
        f.write("#!/bin/sh\nn='%s'/$(date +%%s%%N)\ncp \"$1\" \"$n.tmp\" && mv \"$n.tmp\" \"$n.doc\"\n"
                % printed)
    os.chmod(command, 0o755)
    bus = os.path.join(spool, "bus")
    dbus = subprocess.Popen(["dbus-daemon", "--session", "--address=unix:path=" + bus,
                             "--nofork", "--nopidfile"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    port = free_port()
    env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + bus,
               HOME=os.path.join(spool, "home"))
    for _ in range(200):
        if os.path.exists(bus):
            break
        time.sleep(0.01)
    printer = subprocess.Popen(
        ["ippeveprinter", "-r", "off", "-n", "localhost", "-p", str(port), "-d",
         os.path.join(spool, "spool"), "-k", "-f", "application/vnd.hp-pcl,application/pdf",
         "-c", command, "Bench"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times = {}
    try:
        import socket
        for _ in range(500):
            try:
                socket.create_connection(("localhost", port), timeout=0.2).close()
                break
            except OSError:
                time.sleep(0.01)
        for fmt in ("pcl", "pdf"):
            os.environ["QUAMO_LPT1"] = "ipp://localhost:%d/ipp/print" % port
            os.environ["QUAMO_LPT1_FORMAT"] = fmt
            p = Pty([QUAMO], work)
            try:
                p.wait_for(b"Address File=")
                for _ in range(8):
                    p.send(b"\x1b[B")
                p.wait_for(b"ENTER YOUR CHOICE")
                samples = []
                for _ in range(rounds):
                    p.settle()
                    before = len(os.listdir(printed))
                    p.output = b""
                    p.send(b"0")
                    p.wait_for(b"FLAP AWAY")
                    p.settle(quiet=0.1)
                    t0 = time.monotonic()
                    p.send(b"\r")
                    while len([n for n in os.listdir(printed) if n.endswith(".doc")]) <= before:
                        if time.monotonic() - t0 > 20:
                            raise RuntimeError("the test printer got nothing")
                        time.sleep(0.001)
                    samples.append((time.monotonic() - t0) * 1000)
                    p.wait_for(b"ENTER YOUR CHOICE")
                samples.sort()
                times[fmt] = samples[len(samples) // 2]
                p.send(b"x")
                p.settle()
            finally:
                p.close()
    finally:
        os.environ.pop("QUAMO_LPT1", None)
        os.environ.pop("QUAMO_LPT1_FORMAT", None)
        printer.terminate()
        printer.wait()
        dbus.terminate()
        dbus.wait()
    return times.get("pcl"), times.get("pdf")


def pdf_ms():
    exe = os.path.join(BUILD, "pdf_bench")
    out = subprocess.run([exe], capture_output=True, text=True, check=True)
    return float(out.stdout.strip())


def pdf_long_line():
    """The PDF of a job with one 10 MB address line: (ms, peak resident MiB)."""
    exe = os.path.join(BUILD, "pdf_bench")
    out = subprocess.run([exe, "--long-line"], capture_output=True, text=True, check=True)
    ms, mib = out.stdout.split()
    return float(ms), float(mib)


def countries_ms(runs=7):
    # Each process loads the names once: the median of several processes.
    exe = os.path.join(BUILD, "countries_bench")
    times = [float(subprocess.run([exe], capture_output=True, text=True, check=True).stdout)
             for _ in range(runs)]
    return sorted(times)[runs // 2]


# An envelope as gLabels makes it: a Commercial #10 envelope (9.5 x 4.125 in) with the
# return address at the top left and the mailing address merged from the list's columns,
# the same faces and sizes as quamo's start values.
GLABELS_TEMPLATE = """<?xml version="1.0"?>
<Glabels-document xmlns="http://glabels.org/xmlns/3.0/">
  <Template brand="quamo-bench" part="COM10" size="Other" width="684pt" height="297pt"
            description="Commercial #10 envelope">
    <Meta category="envelope"/>
    <Label-rectangle id="0" width="684pt" height="297pt" round="0pt" x_waste="0pt" y_waste="0pt">
      <Markup-margin size="9pt"/>
      <Layout nx="1" ny="1" x0="0pt" y0="0pt" dx="684pt" dy="297pt"/>
    </Label-rectangle>
  </Template>
  <Objects id="0" rotate="False">
    <Object-text x="9pt" y="9pt" w="216pt" h="72pt" justify="Left" valign="Top"
                 auto_shrink="False" a0="1" a1="0" a2="0" a3="1" a4="0" a5="0">
      <Span color="0x000000ff" font_family="Liberation Sans" font_size="12"
            font_weight="Regular" font_italic="False" line_spacing="1">Pat Sender<NL/>1 Home Row<NL/>Albany, NY 12207</Span>
    </Object-text>
    <Object-text x="288pt" y="122pt" w="360pt" h="120pt" justify="Left" valign="Top"
                 auto_shrink="False" a0="1" a1="0" a2="0" a3="1" a4="0" a5="0">
      <Span color="0x000000ff" font_family="Liberation Sans" font_size="16"
            font_weight="Bold" font_italic="False" line_spacing="1"><Field name="name"/><NL/><Field name="street"/><NL/><Field name="city"/>, <Field name="state"/> <Field name="zip"/></Span>
    </Object-text>
  </Objects>
  <Merge type="Text/Comma/Line1Keys" src="list.csv"/>
</Glabels-document>
"""

LIST_SIZES = (1, 100, 1000, 10000)


def write_list(path, count):
    with open(path, "w") as f:
        f.write("name,street,city,state,zip\n")
        for i in range(count):
            f.write("Person %d,%d Elm Street,Springfield,IL,627%02d\n" % (i, i + 1, i % 100))


def measured(argv, cwd, runs=3):
    """Runs `argv` to its end `runs` times: (the median CPU seconds, the highest peak
    resident MiB), so that one run slowed by the rest of the machine does not count."""
    cpu, mib = [], []
    for _ in range(runs):
        with open(os.devnull, "wb") as null:
            p = subprocess.Popen(argv, cwd=cwd, stdout=null, stderr=null)
            _, status, usage = os.wait4(p.pid, 0)
            p.returncode = os.waitstatus_to_exitcode(status)
        if p.returncode != 0:
            raise RuntimeError("%s ended with %d" % (argv[0], p.returncode))
        cpu.append(usage.ru_utime + usage.ru_stime)
        mib.append(usage.ru_maxrss / 1024.0)
    return statistics.median(cpu), max(mib)


def pdf_pages(path):
    out = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return 0


def bench_lists(work):
    """Envelopes from a CSV list: CPU seconds and peak MiB of quamo --print (to a PDF file
    and to QUAMO.PRT) and of glabels-3-batch -i, for each list size."""
    d = os.path.join(work, "lists")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "QUAMO.ADD"), "w") as f:
        f.write("Pat Sender\r\n1 Home Row\r\nAlbany, NY 12207\r\n\r\n" + "\r\n" * 4)
    with open(os.path.join(d, "envelope.glabels"), "w") as f:
        f.write(GLABELS_TEMPLATE)
    glabels = shutil.which("glabels-3-batch")
    most = int(os.environ.get("QUAMO_BENCH_GLABELS_MAX", "1000"))
    rows = []
    for n in LIST_SIZES:
        write_list(os.path.join(d, "list.csv"), n)
        pdf_cpu, pdf_mib = measured([QUAMO, "--print", "--to", "pdf:out.pdf", "list.csv"], d)
        if pdf_pages(os.path.join(d, "out.pdf")) != n:
            raise RuntimeError("quamo's PDF does not have %d pages" % n)
        pcl_cpu, pcl_mib = measured([QUAMO, "--print", "--to", "QUAMO.PRT", "list.csv"], d)
        gl_cpu = gl_mib = None
        if glabels and n <= most:
            gl_cpu, gl_mib = measured([glabels, "-i", "list.csv", "-o", "gl.pdf",
                                       "envelope.glabels"], d)
            if pdf_pages(os.path.join(d, "gl.pdf")) != n:
                raise RuntimeError("gLabels' PDF does not have %d pages" % n)
        rows.append((n, pdf_cpu, pdf_mib, pcl_cpu, pcl_mib, gl_cpu, gl_mib))
    return rows


def main():
    work = tempfile.mkdtemp(prefix="quamo-bench-")
    try:
        # First, while this process is small: a child's peak resident memory (wait4)
        # starts from what its parent had when it forked.
        list_rows = bench_lists(work)
        q = bench_quamo(work)
        longline = bench_long_line(work)
        d = bench_dialog(work) if shutil.which("dialog") else {}
        job = print_job_ms()
        pcl_print, pdf_print = bench_printer(work)
        pdf = pdf_ms()
        pdf_long_ms, pdf_long_mib = pdf_long_line()
        countries = countries_ms()
    finally:
        shutil.rmtree(work, ignore_errors=True)

    def fmt(v, digits=2):
        return "-" if v is None else ("%.*f" % (digits, v))

    rows = [
        ("bytes per typed character (line editor)", q["bytes per typed character"],
         d.get("bytes per typed character"), "<= dialog", 1),
        ("bytes for the menu to appear over the envelope", q["bytes for the menu to appear"],
         None, "", 0),
        ("bytes per menu redraw (a key the menu ignores)", q["bytes per menu redraw"], None, "", 1),
        ("CPU while waiting 10 s in the editor (%)", q["CPU editor"], d.get("CPU editor"), "< 1", 2),
        ("CPU while waiting 10 s in the menu (%)", q["CPU menu"], None, "< 1", 2),
        ("time from start to first frame (ms)", q["first frame (s)"] * 1000,
         d.get("first frame (s)", 0) * 1000 if d else None, "", 1),
        ("peak resident memory (MiB)", q["peak memory (MiB)"], d.get("peak memory (MiB)"), "", 2),
        ("private memory in the menu / the input box (MiB)", q["private memory (MiB)"],
         d.get("private memory (MiB)"), "< 8", 2),
        ("one print job to a file (ms)", job, None, "< 5", 3),
        ("one envelope PDF, fonts loaded (ms)", pdf, None, "< 30", 3),
        ("first address ending in a country's name: its names loaded (ms)", countries, None,
         "< 200", 1),
        ("extra time to the editor with one 100 MB address line (ms)",
         longline["extra time (s)"] * 1000, None, "< 1000", 0),
        ("peak resident memory with one 100 MB address line (MiB)",
         longline["peak memory (MiB)"], None, "< 200", 1),
        ("envelope PDF of a job with one 10 MB address line (ms)", pdf_long_ms, None, "", 1),
        ("peak resident memory making that PDF (MiB)", pdf_long_mib, None, "", 1),
        ("print key to the envelope printed by an IPP test printer, PCL job (ms)", pcl_print,
         None, "", 1),
        ("print key to the envelope printed by an IPP test printer, PDF (ms)", pdf_print,
         None, "", 1),
    ]
    print("| measure | quamo | dialog --inputbox | target |")
    print("|---|---|---|---|")
    for name, mine, theirs, target, digits in rows:
        print("| %s | %s | %s | %s |" % (name, fmt(mine, digits), fmt(theirs, digits), target))

    print()
    print("Envelopes from a CSV list, CPU per envelope (ms) and peak resident memory (MiB):")
    print("quamo --print to a PDF file and to QUAMO.PRT beside glabels-3-batch -i to a PDF,")
    print("each the median CPU of three runs.")
    print("Targets: 1,000 to a PDF under 1 s of CPU, at least 20 times faster than gLabels,")
    print("10,000 under 50 MiB.")
    print()
    print("| records | quamo PDF ms | quamo PDF MiB | quamo PCL ms | quamo PCL MiB "
          "| gLabels ms | gLabels MiB | gLabels / quamo PDF |")
    print("|---|---|---|---|---|---|---|---|")
    for n, pdf_cpu, pdf_mib, pcl_cpu, pcl_mib, gl_cpu, gl_mib in list_rows:
        ratio = gl_cpu / pdf_cpu if gl_cpu and pdf_cpu else None
        print("| %d | %s | %s | %s | %s | %s | %s | %s |" % (
            n, fmt(pdf_cpu * 1000 / n, 3), fmt(pdf_mib, 1), fmt(pcl_cpu * 1000 / n, 3),
            fmt(pcl_mib, 1), fmt(gl_cpu * 1000 / n if gl_cpu else None, 3), fmt(gl_mib, 1),
            fmt(ratio, 1)))
    for r in list_rows:
        if r[0] == 1000:
            print()
            print("1,000 envelopes to a PDF: %.3f s of CPU" % r[1])


if __name__ == "__main__":
    sys.exit(main())
