quarnelite_python_oracle(NAME raster.json_python CLI raster_json_cli SCRIPT raster_json_check.py LABELS raster)
