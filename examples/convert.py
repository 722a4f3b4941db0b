"""Converts one file into SVG pages and prints the conversion report.

    python3 examples/convert.py INPUT OUTPUT_DIRECTORY
"""

import json
import sys

from lanternquill import _native


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    report = json.loads(_native._convert_json(argv[1], argv[2]))
    print(json.dumps(report, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
