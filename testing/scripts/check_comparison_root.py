"""Runs scripts/run-comparison-example.sh on roots it must refuse and on roots
it may remake, with a stand-in program that fails at once, so that only the
script's handling of its root runs: a root that holds files and that the
script did not make is refused with nothing removed; an empty root, and one
the script made earlier, are made afresh."""
import os
import shutil
import subprocess
import sys
import tempfile

script = sys.argv[1]
marker = ".comparison-example-root"
failing_program = shutil.which("false")
failures = []


def run(root):
    env = dict(os.environ, MODEL_PROGRAM=failing_program)
    return subprocess.run([script, root], env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True)


def check(name, condition, result):
    if not condition:
        failures.append(f"{name}: exit {result.returncode}\n{result.stdout}{result.stderr}")


with tempfile.TemporaryDirectory() as folder:
    # Refused: a folder of someone's files, a file, a link to a folder of files.
    own = os.path.join(folder, "own")
    os.makedirs(os.path.join(own, "results"))
    with open(os.path.join(own, "notes.txt"), "w") as f:
        f.write("keep me\n")
    result = run(own)
    check("a folder of other files", result.returncode == 1 and
          "nothing was removed" in result.stderr and
          os.path.isfile(os.path.join(own, "notes.txt")) and
          os.path.isdir(os.path.join(own, "results")) and
          not os.path.exists(os.path.join(own, marker)), result)

    plain = os.path.join(folder, "plain")
    with open(plain, "w") as f:
        f.write("a file\n")
    result = run(plain)
    check("a file", result.returncode == 1 and "is not a folder" in result.stderr and
          open(plain).read() == "a file\n", result)

    link = os.path.join(folder, "link")
    os.symlink(own, link)
    result = run(link)
    check("a link to a folder", result.returncode == 1 and
          os.path.isfile(os.path.join(own, "notes.txt")) and os.path.islink(link), result)

    # Made afresh: an empty folder, and a root the script made before (its
    # marker there) with a stale file left in it. The stand-in program then
    # fails the first run, after the root is laid out.
    for name, stale in (("empty", None), ("made before", "stale.txt")):
        root = os.path.join(folder, name)
        os.makedirs(root)
        if stale:
            open(os.path.join(root, marker), "w").close()
            with open(os.path.join(root, stale), "w") as f:
                f.write("from an earlier run\n")
        result = run(root)
        check(name, result.returncode != 0 and
              os.path.isfile(os.path.join(root, marker)) and
              os.path.isdir(os.path.join(root, "Job File1")) and
              (stale is None or not os.path.exists(os.path.join(root, stale))), result)

if failures:
    sys.exit("\n".join(failures))
print("the comparison script refused 3 roots it did not make and remade 2")
