"""The two ways a kit command stops: a wrong command line, or a release it will not make."""


class UsageError(Exception):
    pass


class Refusal(Exception):
    pass
