"""The API reference against the headers: the real tree passes, each kind of fault in a
copy of it is reported, and the built manual pages format without a warning.

Usage: referencePages.py SOURCE_DIR MAN_DIR
"""

import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SOURCE = Path(sys.argv[1])
MAN_DIR = Path(sys.argv[2])
sys.path.insert(0, str(SOURCE / "docs/reference"))
import makePages  # noqa: E402

FILES = ("include/kqVyrBDu.h", "include/kqVyrBDuStatus.h", "source/user/exports.txt",
         "docs/reference/kqVyrBDu.ref")


class ReferencePages(unittest.TestCase):
    def test_every_function_and_status_has_its_page_entry(self):
        reference = makePages.load(SOURCE)
        exports = [line for line in (SOURCE / FILES[2]).read_text().splitlines()
                   if line and not line.startswith("#")]
        self.assertEqual(list(reference.functions), exports)
        self.assertIn(-52020, reference.statuses)
        self.assertTrue(all(status.retry for status in reference.statuses.values()))
        names = {page[0] for page in makePages.pages(reference)}
        self.assertEqual(names, set(exports) | {"kqVyrBDu", "kqVyrBDuStatus"})

    def test_a_page_shows_the_header_comment_and_the_reference_entries(self):
        page = next(p for p in makePages.pages(makePages.load(SOURCE))
                    if p[0] == "kqVyrBD_readFpgaFrequencyCounter")
        text = makePages.text_page(page)
        self.assertIn("A reading outside 2000..333330000 gives -410011", text)  # the header
        self.assertIn("-410011 kVyrStatusFrequencyOutOfRange", text)
        self.assertIn("uint8_t* detected);", text)

    def test_faults_in_a_copy_are_reported(self):
        cases = [
            ("a function without its section", FILES[3],
             "[function kqVyrBD_flashCpld]", "[function kqVyrBD_flashCpldGone]",
             "kqVyrBD_flashCpld: exported, but has no [function"),
            ("a status without its retry advice", FILES[3], "[status -52021]", "[status 1]",
             "status -52021 (kOrvoStatusInsufficientPower): no [status] section"),
            ("a parameter the declaration lacks", FILES[3], "param reconfigParam:",
             "param reconfigParameter:", "[function kqVyrBD_reconfigurePCIeDeviceFromSdram]: "
             "parameters"),
            ("a status a function names that the library lacks", FILES[3],
             "status -410011:", "status -410012:", "status -410012 is not a library code"),
            ("an export with no comment in the header", FILES[0],
             "/* Clears `length` units of flash. A zero `length` or a null `key` gives -52005. */",
             "", "kqVyrBD_clearFlash: exported, but not declared with a comment"),
        ]
        for what, path, old, new, message in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                copy = Path(folder)
                for name in FILES:
                    (copy / name).parent.mkdir(parents=True, exist_ok=True)
                    shutil.copy(SOURCE / name, copy / name)
                text = (copy / path).read_text()
                self.assertIn(old, text)
                (copy / path).write_text(text.replace(old, new, 1))
                with self.assertRaises(makePages.ReferenceError) as raised:
                    makePages.load(copy)
                self.assertIn(message, str(raised.exception))

    def test_the_built_manual_pages_format_without_a_warning(self):
        pages = sorted(MAN_DIR.glob("*.3"))
        self.assertEqual(len(pages), 20)
        for page in pages:
            result = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", str(page)],
                                    capture_output=True, text=True, timeout=30, check=False)
            self.assertEqual((result.returncode, result.stderr), (0, ""), page.name)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
