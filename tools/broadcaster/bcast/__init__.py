"""Local demonstration broadcaster: real stream servers on loopback."""
