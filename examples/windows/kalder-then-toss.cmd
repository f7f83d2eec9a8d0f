@echo off
rem KALDER, then the TIC processor, after every binkd session that received a file. One line in
rem binkd.cfg runs it, with the mask * so that every session that received anything runs it once:
rem
rem   exec "C:\KALDER\kalder-then-toss.cmd" *
rem
rem Put this file beside kalder.exe, set the four settings below (or the variables of the same
rem names in binkd's environment), then try KALDER's part: kalder --check -C C:\BBS\KALDER
rem
rem KALDER turns the TIC files whose files have arrived into fms1.app and moves each of them, with
rem its file, from the inbound into the hand-off directory; TIC files still waiting for their file
rem stay in the inbound. A session that brought no TIC file with its file changes nothing
rem (--skip-empty). Set the TIC processor's inbound to the hand-off directory, never to binkd's
rem inbound, so it cannot take a file before KALDER has made its entry.
rem
rem The processor runs whenever the hand-off directory holds a TIC file, whatever KALDER's exit
rem status: what is there is due to be tossed. KALDER's status is 3 when the run did not deliver
rem fms1.app or a move into the hand-off directory was refused, 0 when it delivered or had nothing
rem to do. The script exits with KALDER's status when that is not 0, else with the processor's.
setlocal
rem The KALDER program: by default the kalder.exe beside this file.
if not defined KALDER set "KALDER=%~dp0kalder.exe"
rem The KALDER directory: kalder.cfg, the area file, kalder.log.
if not defined KALDER_DIR set "KALDER_DIR=C:\BBS\KALDER"
rem The hand-off directory: the TIC processor's inbound.
if not defined KALDER_HANDOFF set "KALDER_HANDOFF=C:\FTN\HANDOFF"
rem The TIC processor's command: it tosses every TIC file of the hand-off directory.
if not defined KALDER_TOSS set "KALDER_TOSS=C:\HTICK\htick.exe toss"

"%KALDER%" --skip-empty --exit-status --all-tic --hand-off "%KALDER_HANDOFF%" -C "%KALDER_DIR%"
set KALDER_STATUS=%ERRORLEVEL%
set TOSS_STATUS=0
if exist "%KALDER_HANDOFF%\*.tic" call :toss
if not "%KALDER_STATUS%"=="0" exit /b %KALDER_STATUS%
exit /b %TOSS_STATUS%

:toss
call %KALDER_TOSS%
set TOSS_STATUS=%ERRORLEVEL%
goto :eof
