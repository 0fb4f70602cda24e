# The tests that compare results across thread counts (or buffer alignments),
# by test program: they carry the label `determinism` besides their module's,
# so that `ctest -L determinism --repeat until-fail:N` catches a variation
# that shows once in many runs. A GoogleTest filter per program (names and
# patterns joined by ':'); a new test of that kind belongs here.
set(QUARNELITE_DETERMINISM_pool "Pool.ChunksAreCutFromTheSizeAndGrainOnly")
set(QUARNELITE_DETERMINISM_sparse
    "Multifrontal.*ThreadCount*:NestedDissection.OrderDoesNotDependOnTheThreadCount:DenseKernels.ProductsAndSolvesDoNotDependOnAlignmentThreadsOrIsaLevel")
set(QUARNELITE_DETERMINISM_eigen "Contour.ResultsDoNotDependOnTheThreadCount:KrylovSchur.PairsDoNotDependOnTheThreadCount")
set(QUARNELITE_DETERMINISM_mode
    "VectorModes.StripModesAndWhatTheyReport:VectorModes.ContourSearchFindsTheKrylovModes:VectorModes.SweepRunsDoNotDependOnTheThreads")
set(QUARNELITE_DETERMINISM_fdfd "AveragedComponents.MatchesPointByPointOnAStructure:ParallelBuild.*")
set(QUARNELITE_DETERMINISM_fdtd
    "Tiled.EqualsTheRowKernelBitForBit:Tiled.AutomaticChoiceBlocksLargeGridsAndAgrees:Dft.AccumulatesTheSamplesAtTheirTimesOnAnyThreadCount:*Identity.RowParallelEqualsReferenceOnAnyThreadCount*:Injections.SameBitsOnAnyThreadCount")
set(QUARNELITE_DETERMINISM_circuit
    "Circuit.SpectraAreBitIdenticalOnOneAndEightThreadsAndAnalysedAtMostOnce:Spectrum.OfKeepsWavelengthOrderOnEveryThreadCount")
set(QUARNELITE_DETERMINISM_facade "CircuitSpectrum.RingCascadeIsTheSameOnAnyThreadCountAndPointByPoint")
set(QUARNELITE_DETERMINISM_job
    "ModesJob.SweepPointsLoggedTheSameOnAnyPool:FdfdRun.SweepsStopsAndThreads:PortMode.CutSamplesWhatTheSolveReadsAndFindsTheSameModes")
set(QUARNELITE_DETERMINISM_run "Sweep.PointOrderWhateverTheThreads")
