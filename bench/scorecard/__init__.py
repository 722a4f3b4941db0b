"""The real-file scorecard: every family of the catalog measured on real files against its peer.

`bench/scorecard.py` is the command (fetch, run, compare); this package holds its parts, one
concern each: the family table (`table`), the cache folders (`cache`), the peers' commands and
their cached outputs (`peers`), the drawing of the files (`fetch`), the rasterising (`raster`),
the scores (`scores`), one conversion in a process of its own (`child`), the run (`runner`),
the per-family figures (`summary`) and the comparison of two results (`compare`). Other benches
take their ink and word scores from `scores` too."""
