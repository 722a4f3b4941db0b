"""The package's modules import one another without circles: what a module imports, at its
top or inside a function, never leads back to it. Names that only type checkers read (under
``if TYPE_CHECKING:``) are no imports at run time and do not count."""

import ast
import pathlib

import lanternquill

PACKAGE = pathlib.Path(lanternquill.__file__).resolve().parent
MODULES = {p.stem for p in PACKAGE.glob("*.py")} | {p.name.split(".")[0] for p in PACKAGE.glob("_native*.so")}
INIT = "__init__"


def _type_checking_only(node: ast.If) -> bool:
    test = node.test
    return (isinstance(test, ast.Name) and test.id == "TYPE_CHECKING") or (
        isinstance(test, ast.Attribute) and test.attr == "TYPE_CHECKING")


def _imports(tree: ast.AST, modules: set[str] = MODULES) -> set[str]:
    """The package's modules that a module's code imports at run time."""
    found: set[str] = set()

    def visit(node: ast.AST) -> None:
        if isinstance(node, ast.If) and _type_checking_only(node):
            for child in node.orelse:
                visit(child)
            return
        if isinstance(node, ast.Import):
            for alias in node.names:
                parts = alias.name.split(".")
                if parts[0] == "lanternquill":
                    found.add(parts[1] if len(parts) > 1 else INIT)
        elif isinstance(node, ast.ImportFrom) and node.level == 0 and node.module:
            parts = node.module.split(".")
            if parts[0] == "lanternquill":
                if len(parts) > 1:
                    found.add(parts[1])
                else:
                    # "from lanternquill import x": a module when x is one, else a name of the package.
                    for alias in node.names:
                        found.add(alias.name if alias.name in modules else INIT)
        for child in ast.iter_child_nodes(node):
            visit(child)

    visit(tree)
    return found


def _graph() -> dict[str, set[str]]:
    return {p.stem: _imports(ast.parse(p.read_text(), str(p))) for p in sorted(PACKAGE.glob("*.py"))}


def _cycle(graph: dict[str, set[str]]) -> list[str] | None:
    state: dict[str, int] = {}
    path: list[str] = []

    def walk(module: str) -> list[str] | None:
        state[module] = 1
        path.append(module)
        for target in sorted(graph.get(module, ())):
            if state.get(target) == 1:
                return path[path.index(target):] + [target]
            if target not in state and (found := walk(target)):
                return found
        path.pop()
        state[module] = 2
        return None

    for module in sorted(graph):
        if module not in state and (found := walk(module)):
            return found
    return None


def test_no_module_imports_lead_back_to_it():
    graph = _graph()
    assert {"cli", "batch", "_sizes"} <= graph.keys()
    cycle = _cycle(graph)
    assert cycle is None, "import circle: " + " -> ".join(cycle)


def test_the_finder_sees_a_circle_through_a_function_level_import():
    # The check itself: a top-level import one way and a lazy one back is a circle, while
    # names imported for type checkers only are not.
    a = ast.parse("from lanternquill.b import f\n")
    b = ast.parse("def g():\n    from lanternquill import a\n")
    c = ast.parse("TYPE_CHECKING = False\nif TYPE_CHECKING:\n    from lanternquill.a import f\n")
    names = {"a", "b", "c"}
    assert _cycle({"a": _imports(a, names), "b": _imports(b, names)}) == ["a", "b", "a"]
    assert _cycle({"a": _imports(a, names), "b": set(), "c": _imports(c, names)}) is None
