quarnelite_python_oracle(NAME fdfd.scipy_oracle CLI fdfd_oracle_cli SOURCE oracle_cli.cpp SCRIPT fdfd_oracle.py
                         LINK quarnelite_internal LABELS fdfd)
