quarnelite_python_oracle(NAME mode.scipy_oracle CLI mode_oracle_cli SOURCE oracle_cli.cpp SCRIPT mode_oracle.py
                         LINK quarnelite_internal LABELS mode)
