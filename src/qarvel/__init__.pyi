from . import mills as mills, normal as normal, relmeans as relmeans, symdiff as symdiff, truncnorm as truncnorm, ufuncs as ufuncs

__version__: str
__all__: list[str]

def get_include() -> str: ...
