# Sphinx configuration of the qarvel documentation (make docs).
#
# Pages are MyST markdown; the API reference comes from the docstrings of the
# installed package, so build after installing it (make docs does).

import os

import qarvel

# Document the modules as they run, not their type stubs: the extension
# modules ship .pyi files, which autodoc would otherwise import in their
# place (without the ufunc objects, and with the stubs' short docstrings).
os.environ["SPHINX_AUTODOC_IGNORE_NATIVE_MODULE_TYPE_STUBS"] = "1"

project = "qarvel"
author = "the qarvel developers"
copyright = "the qarvel developers"
release = qarvel.__version__
version = release

extensions = [
    "myst_parser",
    "sphinx.ext.autodoc",
    "numpydoc",
]

# .rst only for the pages autosummary (loaded by numpydoc) would write; the
# sources are markdown.
source_suffix = {".md": "markdown", ".rst": "restructuredtext"}
root_doc = "index"
exclude_patterns = ["_build"]

myst_enable_extensions = ["colon_fence", "dollarmath"]
myst_heading_anchors = 3

# The docstrings: a ufunc's begins with its signature line, which autodoc
# takes for the signature.
autodoc_docstring_signature = True
autodoc_member_order = "bysource"
numpydoc_show_class_members = False
numpydoc_xref_param_type = False

html_theme = "pydata_sphinx_theme"
html_title = f"qarvel {release}"
html_static_path = ["_static"]
html_css_files = ["qarvel.css"]
html_theme_options = {
    "navbar_align": "left",
    "header_links_before_dropdown": 7,
    "show_toc_level": 2,
    "navigation_depth": 3,
    "show_nav_level": 2,
    # the API pages list their functions in the left column already; their
    # docstrings take the width instead
    "secondary_sidebar_items": {"*": ["page-toc"], "user-guide/*": ["page-toc"], "api/*": []},
    "footer_start": ["copyright"],
    "footer_end": [],
}
# No empty left column on the pages without sub-pages.
html_sidebars = {"**": ["sidebar-nav-bs"],
                 **{page: [] for page in ("index", "getting-started", "performance",
                                          "development", "changelog")}}
html_show_sourcelink = False

# The three modules qarvel.mills, qarvel.symdiff and qarvel.relmeans keep
# their docstrings as first written, which are plain text, not in the NumPy
# layout, and so is the package's own list of modules: those are shown as
# written, in a literal block, and numpydoc is left to the NumPy-style
# docstrings of the other modules.
PLAIN_MODULES = ("qarvel.mills", "qarvel.symdiff", "qarvel.relmeans")


def _plain(name):
    return name == "qarvel" or any(name == m or name.startswith(m + ".") for m in PLAIN_MODULES)


def _literal(line):
    # The plain-text docstrings write |a| for a magnitude and E[X | a < X < b]
    # for a conditional mean; outside ``literals`` a bar would start a
    # reStructuredText substitution.
    parts = line.split("``")
    parts[::2] = [p.replace("|", "\\|") for p in parts[::2]]
    return "``".join(parts)


_set_aside = {}


def _keep_docstring(app, what, name, obj, options, lines):
    # before numpydoc (priority below its 500): set aside a plain docstring
    # and give numpydoc nothing; escape the bars of the others
    if _plain(name):
        _set_aside[name] = list(lines)
        lines[:] = []
    else:
        lines[:] = [_literal(ln) for ln in lines]


def _restore_docstring(app, what, name, obj, options, lines):
    # after numpydoc: a plain docstring as written, verbatim
    if not _plain(name):
        return
    text = _set_aside.pop(name, [])
    while text and not text[-1].strip():
        text.pop()
    block = [".. code-block:: text", "   :class: qarvel-docstring", ""]
    lines[:] = (block + ["   " + ln if ln.strip() else "" for ln in text] + [""]) if text else []


def _trim_code(app, doctree):
    # The examples end with a blank line, which closes a doctest's expected
    # output before the closing fence; it is not part of what is shown.  The
    # block's source is trimmed with its text: Sphinx takes a block whose
    # text differs from its source for a parsed literal, and leaves it
    # without highlighting.
    from docutils import nodes
    for block in doctree.findall(nodes.literal_block):
        text = block.astext()
        if text != text.rstrip() and len(block.children) == 1:
            block.children[0].parent = None
            block.children = []
            block += nodes.Text(text.rstrip())
            block.rawsource = text.rstrip()


def _parameter_names(doc):
    # the names of the Parameters section of a NumPy-style docstring, in
    # order ("a, b : array_like" gives a and b)
    lines = (doc or "").splitlines()
    try:
        start = next(i for i, ln in enumerate(lines) if ln.strip() == "Parameters") + 2
    except StopIteration:
        return []
    names = []
    for ln in lines[start:]:
        if not ln.strip():
            if names:
                continue
        elif set(ln.strip()) == {"-"}:
            break
        elif not ln.startswith(" ") and " : " in ln + " ":
            names += [n.strip() for n in ln.split(":")[0].split(",")]
    return names[:-1] if names and names[-1] == "" else names


def _ufunc_signature(app, what, name, obj, options, signature, return_annotation):
    # A ufunc's docstring begins with NumPy's signature line, whose inputs
    # are x1, x2, ... (x for one); shown with the names its Parameters
    # document, positional as they are.
    import numpy as np
    if not isinstance(obj, np.ufunc) or not signature:
        return None
    generic = "x" if obj.nin == 1 else ", ".join(f"x{i + 1}" for i in range(obj.nin))
    names = [n for n in _parameter_names(obj.__doc__) if n.isidentifier()][:obj.nin]
    if len(names) < obj.nin or not signature.startswith("(" + generic):
        return None
    return "(" + ", ".join(names) + signature[1 + len(generic):], return_annotation


def setup(app):
    app.connect("doctree-read", _trim_code)
    # before numpydoc's, which would take the signature line as it is
    app.connect("autodoc-process-signature", _ufunc_signature, priority=400)
    app.connect("autodoc-process-docstring", _keep_docstring, priority=100)
    app.connect("autodoc-process-docstring", _restore_docstring, priority=900)
