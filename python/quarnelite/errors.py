"""The exception classes that quarnelite's library errors are raised as.

The extension module calls the class of an error's kind with the error's
message and the kind's fields as keyword arguments; each class keeps the
fields as attributes, and ``str()`` of an instance is the message.
"""

__all__ = [
    "Error",
    "InvalidValue",
    "OutsideValidity",
    "IoError",
    "ParseError",
    "NetlistError",
    "GpuError",
]


def _rebuild(cls, message, fields):
    return cls(message, **fields)


class Error(Exception):
    """Any error of quarnelite; raised as itself for a farm error."""

    _fields = ()

    def __init__(self, message, **fields):
        unknown = set(fields) - set(self._fields)
        missing = set(self._fields) - set(fields)
        if unknown or missing:
            raise TypeError(
                f"{type(self).__name__} takes the keyword arguments {list(self._fields)}, "
                f"got {sorted(fields)}"
            )
        super().__init__(message)
        self.message = message
        for name in self._fields:
            setattr(self, name, fields[name])

    def __str__(self):
        return self.message

    def __reduce__(self):
        return _rebuild, (type(self), self.message, {name: getattr(self, name) for name in self._fields})


class InvalidValue(Error, ValueError):
    """A value broke a rule: ``what`` names the quantity, ``reason`` says why."""

    _fields = ("what", "reason")


class OutsideValidity(Error, ValueError):
    """A material asked for outside its validity range (all in um)."""

    _fields = ("material", "wavelength_um", "shortest_um", "longest_um")


class IoError(Error, OSError):
    """A file or folder could not be read or written."""

    _fields = ("path", "reason")


class ParseError(Error, ValueError):
    """An input text or record is malformed: ``what`` was being read."""

    _fields = ("what", "reason")


class NetlistError(Error, ValueError):
    """A circuit netlist is faulty; the message says how."""


class GpuError(Error):
    """A GPU operation failed."""

    _fields = ("reason",)
