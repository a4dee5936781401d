@echo off
rem Writes the text report of a log beside it, keeps its session in the history
rem fragtally-history.db in the log's folder, and opens the page of every session kept there,
rem fragtally-history.html beside it: named after the history it shows, not after the log, whose
rem own report is the .txt. Drag a log onto this file; or keep it beside fragtally.exe in the
rem folder of qconsole.log and double-click it. The page is for players, so it counts every
rem obituary the game prints.
setlocal
if "%~1"=="" (
  cd /d "%~dp0"
  set "log=qconsole.log"
  set "report=qconsole.txt"
  set "history=fragtally-history.db"
  set "page=fragtally-history.html"
) else (
  set "log=%~f1"
  set "report=%~dpn1.txt"
  set "history=%~dp1fragtally-history.db"
  set "page=%~dp1fragtally-history.html"
)
"%~dp0fragtally.exe" -q --rules full --history "%history%" -o "%report%" "%log%"
if errorlevel 2 goto failed
"%~dp0fragtally.exe" -q --rules full --history "%history%" --from-history -o "%page%"
if errorlevel 2 goto failed
start "" "%page%"
exit /b 0
:failed
echo.
pause
exit /b 2
