"""The kernels' regime thresholds: THRESHOLDS[kernel][dtype][name]."""

THRESHOLDS: dict[str, dict[str, dict[str, float]]]
